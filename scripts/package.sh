#!/usr/bin/env bash
# Builds the three packages of the game into dist/:
#   gloamfin-kids-arena_VERSION_amd64.deb             Debian package (CPack)
#   gloamfin-kids-arena-VERSION-windows-setup.exe     Windows installer (NSIS)
#   gloamfin-kids-arena-VERSION-windows.zip           the Windows program alone
# VERSION is the project's version in CMakeLists.txt.
#
# Reuses the build folders when they exist (CI's build and build-windows,
# with their settings), else makes them without tests.
#   GKA_DIST            output folder (default dist)
#   GKA_BUILD           Linux build folder (default build)
#   GKA_WINDOWS_BUILD   Windows build folder (default build-windows)
# Signing (scripts/sign-windows.sh): with GKA_SIGN_CERT and GKA_SIGN_KEY
# (PEM; GKA_SIGN_PASSWORD_FILE optional) both Windows programs, before they
# are embedded or packed, and the installer are signed; time-stamping only
# with GKA_SIGN_TIMESTAMP_URL.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh package

version=$(sed -n 's/^project(gloamfin_kids_arena VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[[ -n $version ]] || { echo "package: no project version in CMakeLists.txt" >&2; exit 1; }
dist=${GKA_DIST:-dist}
linux_build=${GKA_BUILD:-build}
windows_build=${GKA_WINDOWS_BUILD:-build-windows}
mkdir -p "$dist"
dist=$(readlink -f "$dist")

absolute() { [[ -z $1 ]] || readlink -f "$1"; }
export GKA_SIGN_CERT=$(absolute "${GKA_SIGN_CERT:-}") GKA_SIGN_KEY=$(absolute "${GKA_SIGN_KEY:-}")
export GKA_SIGN_PASSWORD_FILE=$(absolute "${GKA_SIGN_PASSWORD_FILE:-}")
export GKA_SIGN_TIMESTAMP_URL=${GKA_SIGN_TIMESTAMP_URL:-}
if [[ -n $GKA_SIGN_CERT && -n $GKA_SIGN_KEY ]]; then
  echo "package: signing the Windows programs and installer with $GKA_SIGN_CERT"
else
  echo "package: GKA_SIGN_CERT and GKA_SIGN_KEY not set: the Windows programs and installer are not signed"
  GKA_SIGN_CERT="" GKA_SIGN_KEY="" GKA_SIGN_PASSWORD_FILE=""
fi

# --- Debian package ----------------------------------------------------------
if [[ ! -f $linux_build/CMakeCache.txt ]]; then
  cmake -S . -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DGKA_BUILD_TESTS=OFF -DGKA_BUILD_BENCH=OFF
fi
cmake -S . -B "$linux_build" >/dev/null
cmake --build "$linux_build" --parallel "$(nproc)" --target linux_package_files creature_art
rm -rf "$linux_build/cpack"
cpack --config "$linux_build/CPackConfig.cmake" -B "$linux_build/cpack" >/dev/null
deb=gloamfin-kids-arena_${version}_amd64.deb
mv "$linux_build/cpack/$deb" "$dist/$deb"
echo "package: $dist/$deb"

# --- Windows programs ----------------------------------------------------------
# The tree keeps its tests setting (CI's has them on).
windows_tests=OFF
grep -qs '^GKA_BUILD_TESTS:BOOL=ON' "$windows_build/CMakeCache.txt" && windows_tests=ON
GKA_WINDOWS_BUILD=$windows_build GKA_WINDOWS_TESTS=$windows_tests \
  GKA_WINDOWS_TARGETS=gloamfin-kids-arena bash scripts/build-windows.sh -- \
  -DGKA_CREATURE_ART_PROGRAM="$(readlink -f "$linux_build/tools/creature_art/creature_art")" \
  -DGKA_SIGN_CERT="$GKA_SIGN_CERT" -DGKA_SIGN_KEY="$GKA_SIGN_KEY" \
  -DGKA_SIGN_PASSWORD_FILE="$GKA_SIGN_PASSWORD_FILE" \
  -DGKA_SIGN_TIMESTAMP_URL="$GKA_SIGN_TIMESTAMP_URL" >/dev/null

stage=$(readlink -f "$windows_build")/package
rm -rf "$stage" && mkdir -p "$stage/installer" "$stage/zip"
cp "$windows_build/host/gloamfin-kids-arena.exe" "$stage/installer/"
bash scripts/sign-windows.sh "$stage/installer/gloamfin-kids-arena.exe"
# The display exactly as the host carries it (signed with it, if signed).
cp "$windows_build/host/embedded/overlay.image" "$stage/installer/overlay.exe"

setup=gloamfin-kids-arena-${version}-windows-setup.exe
nsis_args=(-V2 -DVERSION="$version" -DSTAGE="$stage/installer" -DOUTFILE="$dist/$setup"
  -DICON="$(readlink -f "$windows_build/assets/icons/gloamfin-kids-arena.ico")")
[[ -n $GKA_SIGN_CERT ]] && nsis_args+=(-DSIGN="bash $PWD/scripts/sign-windows.sh %1")
[[ -n ${GKA_NSIS_NETSH:-} ]] && nsis_args+=(-DNETSH="$GKA_NSIS_NETSH")
makensis "${nsis_args[@]}" packaging/windows/installer.nsi
bash scripts/sign-windows.sh "$dist/$setup"
echo "package: $dist/$setup"

zip=gloamfin-kids-arena-${version}-windows.zip
cp "$stage/installer/gloamfin-kids-arena.exe" "$stage/zip/"
sed "s/@VERSION@/$version/g" packaging/windows/README.txt >"$stage/zip/README.txt"
rm -f "$dist/$zip"
(cd "$stage/zip" && zip -q -X -9 "$dist/$zip" gloamfin-kids-arena.exe README.txt)
echo "package: $dist/$zip"
