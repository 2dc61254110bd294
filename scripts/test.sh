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
