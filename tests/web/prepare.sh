#!/usr/bin/env bash
# Before the page's tests: the page built into BUILD/web, and the test program's npm packages
# installed into BUILD/web-packages as the lock file here pins them (tests/web/packages.mjs
# loads them from there), so that the source tree holds none of them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
QUIB_BUILD_DIR="$build" "$here/../../scripts/web.sh" --build-only
packages="$build/web-packages"
if [[ ! -f "$packages/node_modules/.package-lock.json" || "$here/package-lock.json" -nt "$packages/node_modules/.package-lock.json" ]]; then
  mkdir -p "$packages"
  cp "$here/package.json" "$here/package-lock.json" "$packages/"
  (cd "$packages" && npm ci --no-audit --no-fund --loglevel=error)
fi
