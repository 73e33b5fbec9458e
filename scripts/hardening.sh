#!/usr/bin/env bash
# Hardening: everything built with AddressSanitizer and UndefinedBehaviorSanitizer (clang, with
# the fuzzers' coverage instrumentation, so that one build serves both, and with assertions on),
# then the unit tests and one whole headless render of each show under them, then every fuzz
# target for a short while from its seed corpus. A sanitizer report, a failed test, a failed
# render or a fuzzer's crash fails the run.
#   scripts/hardening.sh [all | build | check]
#     build: only the sanitized build; check: only what runs on it (built before); all: both.
#   QUIB_HARDENING_BUILD_DIR  build folder (default build-hard-ci)
#   QUIB_FUZZ_SECONDS         time for each fuzz target (default 45)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
phase="${1:-all}"
case "$phase" in
  all | build | check) ;;
  *) echo "usage: scripts/hardening.sh [all | build | check]" >&2; exit 2 ;;
esac
"$here/scripts/setup.sh"
build="${QUIB_HARDENING_BUILD_DIR:-$here/build-hard-ci}"
fuzz_seconds="${QUIB_FUZZ_SECONDS:-45}"
jobs=$(nproc)
started=$SECONDS

step() { echo "hardening: $* ($((SECONDS - started)) s)" >&2; }

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:check_initialization_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The live programs load system libraries (D-Bus, the sound server's client) that keep memory
# until the process ends; the file names only those libraries.
export LSAN_OPTIONS="suppressions=$here/scripts/lsan_system_libraries.supp:print_suppressions=0"
# Reports name files and lines when a symbolizer is there (clang's own package brings one).
for symbolizer in /usr/lib/llvm-16/bin/llvm-symbolizer /usr/bin/llvm-symbolizer; do
  if [[ -x "$symbolizer" ]]; then
    export ASAN_SYMBOLIZER_PATH="$symbolizer"
    break
  fi
done

if [[ "$phase" != check ]]; then
  step "building with the sanitizers in $build"
  # -O1 keeps the sanitized programs quick, line tables are all that the reports' stack traces
  # need, and the release flags' NDEBUG is left out so that assertions hold too. The live
  # programs are built too, and their tests run them under their own X and sound servers; the
  # benchmarks are left out, as they are not run here. The page's tests run with the main build:
  # its module is not built with these sanitizers. A warning fails this build: clang sees what
  # gcc lets pass, and a warning nobody reads is a fault nobody fixes.
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++-16 \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only" \
    -DQUIB_BUILD_FUZZERS=ON -DQUIB_BUILD_LIVE=ON -DQUIB_BUILD_BENCHMARKS=OFF -DQUIB_WEB_TESTS=OFF \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
    >/dev/null
  cmake --build "$build" --parallel "$jobs"
fi
[[ "$phase" != build ]] || { step "built"; exit 0; }

# The whole shows played in real time are left out: each takes minutes of the run, one at a time,
# and the shorter live tests take the live programs through the same code under the sanitizers.
# So is the package, which is built and checked from the release build.
step "unit tests, the live programs' among them"
(cd "$build" && ctest --output-on-failure --parallel "$jobs" --timeout 900 \
  --label-exclude 'whole-show|package')

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

for show in vga cga; do
  step "whole render of the $show show"
  "$build/bin/quib-render" "$show" --dir "$build/share" --clock 12:00:00 -q \
    --wav "$out/$show.wav" --trace "$out/$show.jsonl" --screenshot "$out/$show.png" \
    --final-text "$out/$show.txt" --frames "$out/$show-frames" --every 2000
  for file in "$out/$show.wav" "$out/$show.jsonl" "$out/$show.png" "$out/$show.txt"; do
    [[ -s "$file" ]] || { echo "hardening: $show render left no $(basename "$file")" >&2; exit 1; }
  done
  grep -q '"end":"end_program"' "$out/$show.jsonl" ||
    { echo "hardening: the $show show did not end through end_program" >&2; exit 1; }
done

step "fuzzing each target for ${fuzz_seconds} s, ${jobs} at a time"
names=()
for target in "$build"/bin/fuzz_*; do
  name=$(basename "$target")
  names+=("$name")
  seeds="$here/tests/fuzz/corpus/${name#fuzz_}"
  mkdir -p "$out/corpus/$name" "$out/crashes"
  while (($(jobs -rp | wc -l) >= jobs)); do wait -n || true; done
  (
    status=0
    "$target" -max_total_time="$fuzz_seconds" -timeout=10 -max_len=2048 -print_final_stats=1 \
      -artifact_prefix="$out/crashes/$name-" "$out/corpus/$name" "$seeds" \
      >"$out/$name.log" 2>&1 || status=$?
    echo "$status" >"$out/$name.status"
  ) &
done
wait
failed=0
for name in "${names[@]}"; do
  if [[ "$(cat "$out/$name.status")" == 0 ]]; then
    runs=$(grep -o 'number_of_executed_units: *[0-9]*' "$out/$name.log" | grep -o '[0-9]*$' || true)
    echo "hardening: $name: ${runs:-?} inputs, no crash" >&2
  else
    failed=1
    echo "hardening: $name found a crash:" >&2
    tail -n 60 "$out/$name.log" >&2
    for crash in "$out/crashes/$name"-*; do
      [[ -e "$crash" ]] && echo "  input (base64): $(base64 -w0 "$crash")" >&2
    done
  fi
done
((failed == 0)) || exit 1
step "done"
