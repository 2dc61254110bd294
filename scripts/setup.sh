#!/usr/bin/env bash
# Installs the Debian packages the game needs to build and run, with
# "package" also what scripts/package.sh needs, and with "test" also what
# only the tests and benchmarks need.
# Usage: setup.sh [game|package|test]   (default: test, which includes the others)
# Idempotent and quick when everything is already there.
set -euo pipefail

what=${1:-test}
case "$what" in game|package|test) ;; *) echo "usage: setup.sh [game|package|test]" >&2; exit 2 ;; esac

game_packages=(
  # toolchain
  cmake g++ ninja-build ccache pkg-config git
  # host: Boost 1.81 only (libboost-dev would pull 1.74 and conflict)
  libboost1.81-dev libboost-json1.81-dev libboost-program-options1.81-dev
  libssl-dev
  # JSON writer: shortest digits of reals (header-only)
  libfmt-dev
  # overlay: drawing, window layer, font
  libcairo2-dev libfreetype-dev libpng-dev libx11-dev libxext-dev libxfixes-dev libxrandr-dev
  libfontconfig-dev fonts-dejavu-core
  # fallback fonts for names in other scripts: most alphabets, CJK, emoji
  fonts-noto-core fonts-droid-fallback fonts-symbola
  # overlay: the QR code of the phone page's address
  libqrencode-dev
  # overlay: sound, reaching PulseAudio or PipeWire (libpulse0) or ALSA
  libopenal-dev libpulse0 libasound2
)

package_packages=(
  # the Debian package: its dependencies, manual page, archive check
  dpkg-dev help2man lintian
  # the Windows programs and installer: cross compiler and resources,
  # installer builder, signing, the portable zip
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 nsis osslsigncode zip
)

test_packages=(
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xdotool x11-utils imagemagick xcompmgr
  # the display's sound tests: a private sound server, its recorder, sox
  pulseaudio pulseaudio-utils sox
  python3 python3-websockets curl procps
  # the font tests: a bold Chinese face and colour emoji (the game itself
  # draws without them, and its package recommends them)
  fonts-noto-cjk fonts-noto-color-emoji
  # the phone page's browser test (node and npm come from the machine) and QR test
  chromium zbar-tools
  # fuzz targets: clang's libFuzzer and sanitizer runtimes
  clang libclang-rt-14-dev
  # the C++ layout check (scripts/format.sh)
  clang-format-14
  # Windows build and its tests under Wine (scripts/build-windows.sh):
  # the cross compiler, Debian's GoogleTest sources, apt-get source's
  # unpacker for the drawing libraries, and Wine
  g++-mingw-w64-x86-64-posix googletest dpkg-dev wine64
)

packages=("${game_packages[@]}")
[[ "$what" != game ]] && packages+=("${package_packages[@]}")
[[ "$what" == test ]] && packages+=("${test_packages[@]}")

missing=()
for pkg in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done

# The browser test's driver, playwright-core, comes from npm at the version
# the lock file names; it drives Debian's chromium and downloads no browser.
install_web_test_driver() {
  [[ "$what" == test ]] || return 0
  if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    echo "setup: node and npm are needed on PATH for the browser test" >&2
    exit 1
  fi
  local dir
  dir="$(dirname "$0")/../tests/web"
  if [[ ! -f "$dir/node_modules/.package-lock.json" || "$dir/package-lock.json" -nt "$dir/node_modules/.package-lock.json" ]]; then
    echo "setup: npm ci in tests/web"
    PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --prefix "$dir" --no-audit --no-fund --loglevel=error
  fi
}

if ((${#missing[@]} == 0)); then
  echo "setup: all ${#packages[@]} packages present"
  install_web_test_driver
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
apt_opts=(-y -q -o DPkg::Lock::Timeout=120 --no-install-recommends)
$SUDO apt-get -q -o DPkg::Lock::Timeout=120 update
$SUDO apt-get install "${apt_opts[@]}" "${missing[@]}"
install_web_test_driver
