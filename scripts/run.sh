#!/usr/bin/env bash
# Builds quib and starts a show live in a window: QUIB_FIN, or QUIBCGAH with "cga".
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
case "${1:-vga}" in
  vga|QUIB_FIN) program=QUIB_FIN ;;
  cga|QUIBCGAH) program=QUIBCGAH ;;
  *) echo "usage: scripts/run.sh [vga|cga]" >&2; exit 2 ;;
esac
"$here/scripts/setup.sh"
build="${QUIB_BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel
# The shows read their picture from the current directory.
cd "$build/share"
exec "$build/bin/$program"
