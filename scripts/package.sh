#!/usr/bin/env bash
# Builds the Debian package, build/quib_VERSION_ARCH.deb, from the install rules; install it
# with `sudo apt install ./build/quib_VERSION_ARCH.deb`.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
build="${QUIB_BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel --target package
