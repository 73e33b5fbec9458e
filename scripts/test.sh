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
# The page too, and the npm packages of its tests into the build folder (the web tests' first
# step would do both).
step "building the page"
"$here/tests/web/prepare.sh" "$build"
# The real-time tests run two at a time at most, with nothing CPU-heavy beside them
# (tests/scheduling.cmake).
step "the tests"
(cd "$build" && ctest --output-on-failure --parallel "$(nproc)" --timeout 300)
if [[ "${QUIB_SKIP_HARDENING:-0}" != 1 ]]; then
  step "hardening"
  "$here/scripts/hardening.sh"
fi
step "done"
