#!/usr/bin/env bash
# Builds the page into build/web/ and serves it on http://127.0.0.1:8000/; with --build-only it
# builds it and exits. The page needs the native build's font tables and pictures, so that is
# built first.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build_only=0
case "${1:-}" in
  "") ;;
  --build-only) build_only=1 ;;
  *) echo "usage: scripts/web.sh [--build-only]" >&2; exit 2 ;;
esac
"$here/scripts/setup.sh"
build="${QUIB_BUILD_DIR:-$here/build}"
if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --parallel --target quib-pictures quib-render
# Debian's emscripten looks for its JavaScript helpers (acorn) among Debian's Node modules; a
# Node that is not Debian's own does not look there by itself.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# A warning fails the module's build, as it does the sanitizers'.
if [[ ! -f "$build/web-cmake/build.ninja" ]]; then
  emcmake cmake -S "$here/programs/web" -B "$build/web-cmake" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DQUIB_NATIVE_BUILD="$build" \
    -DQUIB_WEB_OUT="$build/web" >/dev/null
fi
cmake --build "$build/web-cmake" --parallel
[[ $build_only == 1 ]] && exit 0
echo "web: serving the page on http://127.0.0.1:8000/ (Ctrl+C ends)" >&2
cd "$build/web"
exec python3 -m http.server 8000 --bind 127.0.0.1
