#!/usr/bin/env bash
# Before the page's tests: the page built into BUILD/web, and the test program's npm packages
# installed as the lock file pins them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
QUIB_BUILD_DIR="$build" "$here/../../scripts/web.sh" --build-only
if [[ ! -f "$here/node_modules/.package-lock.json" || "$here/package-lock.json" -nt "$here/node_modules/.package-lock.json" ]]; then
  (cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
fi
