#!/usr/bin/env bash
# Installs what building, running and testing quib need, from Debian's packages. Does nothing
# when everything is already there; uses sudo when not run as root.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libsdl2-dev libpng-dev zlib1g-dev libsndfile1-dev libfmt-dev libcli11-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  console-data
  ffmpeg xvfb x11-apps xauth libfaketime libx11-dev sox python3-numpy clang
  libpulse-dev pulseaudio pulseaudio-utils libasound2-dev
  pipewire pipewire-pulse pipewire-bin wireplumber dbus-daemon stress-ng
  libwayland-dev libegl-dev sway xwayland x11-xserver-utils grim wtype passwd
  clang-16 libclang-rt-16-dev
  lintian appstream desktop-file-utils dpkg-dev fakeroot man-db devscripts libglib2.0-bin x11-utils
  emscripten chromium firefox-esr
)
# The page's tests run on Node with npm; a Node that is already on the PATH (any version from
# 18 on) is used as it is, otherwise Debian's.
command -v node >/dev/null && command -v npm >/dev/null || packages+=(nodejs npm)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "setup: installing ${missing[*]}" >&2
as_root=()
[[ $(id -u) -eq 0 ]] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
