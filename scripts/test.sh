#!/usr/bin/env bash
# Builds everything and runs every test; then the hardening stage (sanitizers, fuzzing), which
# QUIB_SKIP_HARDENING=1 leaves out.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
started=$SECONDS
step() { echo "test: $* ($((SECONDS - started)) s)" >&2; }
"$here/scripts/setup.sh"
build="${QUIB_BUILD_DIR:-$here/build}"
step "building"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel
hardening=1
[[ "${QUIB_SKIP_HARDENING:-0}" != 1 ]] || hardening=0
if ((hardening)); then
  # The sanitized build needs processor time the tests leave: the real-time ones mostly wait on
  # the clock. At idle priority it takes none from them (a test's waking thread takes the
  # processor back at once); its own session, so that a failed run stops the whole of it.
  step "building the sanitized programs beside the rest, at idle priority"
  hardening_log="$build/hardening-build.log"
  setsid "$here/scripts/at-idle-priority" "$here/scripts/hardening.sh" build >"$hardening_log" 2>&1 &
  hardening_build=$!
  trap 'kill -- "-$hardening_build" 2>/dev/null || true' EXIT
fi
# The page too, and the npm packages of its tests into the build folder (the web tests' first
# step would do both).
step "building the page"
"$here/tests/web/prepare.sh" "$build"
# The real-time tests run two at a time at most, with nothing CPU-heavy beside them
# (tests/scheduling.cmake).
# The tests through the test's own PipeWire server come last, with no build beside them: its
# recording loses samples while the disk is flushed on their cores (a loop of dd and sync beside
# the underrun test broke it 4 times in 6, at idle priority too; processor load alone, at any
# priority, never did), and beside the builds a 2-core run's whole show through it did.
after_the_builds='PipeWire'
step "the tests"
(cd "$build" && ctest --output-on-failure --parallel "$(nproc)" --timeout 300 \
  --exclude-regex "$after_the_builds")
if ((hardening)); then
  step "waiting for the sanitized build"
  if ! wait "$hardening_build"; then
    tail -n 100 "$hardening_log" >&2
    echo "test: the sanitized build failed (whole log: $hardening_log)" >&2
    exit 1
  fi
  trap - EXIT
  cat "$hardening_log" >&2
fi
step "the tests through PipeWire"
(cd "$build" && ctest --output-on-failure --timeout 300 --tests-regex "$after_the_builds")
if ((hardening)); then
  step "hardening"
  "$here/scripts/hardening.sh" check
fi
step "done"
