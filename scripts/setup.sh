#!/usr/bin/env bash
# Installs the Debian packages the game needs to build and run, and with
# "test" also what only the tests and benchmarks need.
# Usage: setup.sh [game|test]   (default: test, which includes game)
# Idempotent and quick when everything is already there.
set -euo pipefail

what=${1:-test}
case "$what" in game|test) ;; *) echo "usage: setup.sh [game|test]" >&2; exit 2 ;; esac

game_packages=(
  # toolchain
  cmake g++ ninja-build ccache pkg-config git
  # host: Boost 1.81 only (libboost-dev would pull 1.74 and conflict)
  libboost1.81-dev libboost-json1.81-dev libboost-program-options1.81-dev
  libssl-dev
  # overlay: drawing, window layer, font
  libcairo2-dev libfreetype-dev libpng-dev libx11-dev libxext-dev libxfixes-dev libxrandr-dev
  fonts-dejavu-core
)

test_packages=(
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xdotool x11-utils imagemagick xcompmgr
  python3 python3-websockets curl procps
  # Windows build and its tests under Wine (scripts/build-windows.sh):
  # the cross compiler, Debian's GoogleTest sources, apt-get source's
  # unpacker for the drawing libraries, and Wine
  g++-mingw-w64-x86-64-posix googletest dpkg-dev wine64
)

packages=("${game_packages[@]}")
[[ "$what" == test ]] && packages+=("${test_packages[@]}")

missing=()
for pkg in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done

if ((${#missing[@]} == 0)); then
  echo "setup: all ${#packages[@]} packages present"
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
apt_opts=(-y -q -o DPkg::Lock::Timeout=120 --no-install-recommends)
$SUDO apt-get -q -o DPkg::Lock::Timeout=120 update
$SUDO apt-get install "${apt_opts[@]}" "${missing[@]}"
