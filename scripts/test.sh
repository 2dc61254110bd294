#!/usr/bin/env bash
# Sets up, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test
# The sources keep one layout (bash scripts/format.sh applies it).
bash scripts/format.sh --check
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$(nproc)"
ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 300
# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer, and
# short fuzz runs of message and request handling.
bash scripts/sanitizer_checks.sh

# --- Windows: cross-build and the tests under Wine ---------------------------
# Runs when the cross compiler and Wine are there (setup.sh test installs
# them). The Linux build's art and sound generators serve this build too.
windows_tests() {
  if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null || [[ ! -x /usr/lib/wine/wine64 ]]; then
    echo "test: no mingw-w64 or wine64, skipping the Windows build and its tests"
    return 0
  fi
  GKA_WINDOWS_BUILD=build-windows GKA_WINDOWS_TESTS=ON bash scripts/build-windows.sh -- \
    -DGKA_CREATURE_ART_PROGRAM="$PWD/build/tools/creature_art/creature_art" \
    -DGKA_SOUND_CLIPS_PROGRAM="$PWD/build/tools/sound_clips/sound_clips"
  ctest --test-dir build-windows --output-on-failure --parallel "$(nproc)" --timeout 600
}
windows_tests

# --- Packages: build them, then install each as a user would -----------------
# scripts/package.sh reuses the two build folders above. Installing the
# Debian package needs root (CI is); the installer runs in a Wine session of
# its own. A second, signed build with a throwaway certificate checks the
# signatures.
package_tests() {
  if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null || [[ ! -x /usr/lib/wine/wine64 ]]; then
    echo "test: no mingw-w64 or wine64, skipping the packages"
    return 0
  fi
  bash scripts/package.sh
  local version state=build/package-tests
  version=$(sed -n 's/^project(gloamfin_kids_arena VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  if [[ $(id -u) -eq 0 ]]; then
    bash tests/package/debian_package_test.sh "dist/gloamfin-kids-arena_${version}_amd64.deb" \
      "$version" "$state/deb"
  else
    echo "test: not root, skipping the install of the Debian package"
  fi
  bash tests/windows/wine_env.sh start "$state/wine"
  local status=0
  bash tests/windows/wine_env.sh run "$state/wine" bash tests/package/windows_installer_test.sh \
    "dist/gloamfin-kids-arena-${version}-windows-setup.exe" packaging/windows/installer.nsi \
    build-windows/package/installer build-windows/assets/icons/gloamfin-kids-arena.ico \
    "$state/installer" || status=$?
  bash tests/windows/wine_env.sh stop "$state/wine"
  ((status == 0)) || return "$status"
  bash tests/package/signing_test.sh "$version" "$state/signed"
}
package_tests
