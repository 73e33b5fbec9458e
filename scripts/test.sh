#!/usr/bin/env bash
# Builds everything and runs every test; then the hardening stage (sanitizers, fuzzing), which
# QUIB_SKIP_HARDENING=1 leaves out.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
build="${QUIB_BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel
# The page too, and the npm packages of its tests (the web tests' first step would do both).
"$here/tests/web/prepare.sh" "$build"
(cd "$build" && ctest --output-on-failure --parallel "$(nproc)" --timeout 300)
if [[ "${QUIB_SKIP_HARDENING:-0}" != 1 ]]; then
  "$here/scripts/hardening.sh"
fi
