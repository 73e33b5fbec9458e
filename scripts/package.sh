#!/usr/bin/env bash
# Builds the Debian package, build/package/quib_VERSION_ARCH.deb, from the install rules, with
# Debian's build flags (dpkg-buildflags with all hardening on); install it with
# `sudo apt install ./build/package/quib_VERSION_ARCH.deb`. Only what the package holds is
# built, in a folder of its own. Arguments go to CMake's configure step, for the settings a
# distributor gives (README): scripts/package.sh -DQUIB_PACKAGE_MAINTAINER="Name <address>"
#   QUIB_PACKAGE_BUILD_DIR   the build folder (default build/package)
#   QUIB_PACKAGE_JOBS        parallel compile jobs (default: every core)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
build="${QUIB_PACKAGE_BUILD_DIR:-$here/build/package}"
mkdir -p "$build"
build=$(cd "$build" && pwd)

export DEB_BUILD_MAINT_OPTIONS="hardening=+all${DEB_BUILD_MAINT_OPTIONS:+ $DEB_BUILD_MAINT_OPTIONS}"
# dpkg-buildflags maps the folder it runs in, the source, to "."; the build folder is mapped
# too, after it, as it may lie inside the source: no path of either reaches the programs, so
# that builds in two folders give the same bytes.
flags() { (cd "$here" && dpkg-buildflags --get "$1"); }
cxxflags="$(flags CPPFLAGS) $(flags CXXFLAGS) -ffile-prefix-map=$build=build"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUIB_BUILD_TESTS=OFF -DQUIB_BUILD_BENCHMARKS=OFF \
  "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$(flags LDFLAGS)" "$@"
cmake --build "$build" --parallel "${QUIB_PACKAGE_JOBS:-$(nproc)}" --target package
