#!/usr/bin/env bash
# Builds the game for 64-bit Windows on this Debian machine: the host program
# build-windows/host/gloamfin-kids-arena.exe, which carries the Windows
# display inside it, as one statically linked program that needs only the
# DLLs every Windows has.
#
# Usage: build-windows.sh [-- CMAKE_ARGS...]
#   GKA_WINDOWS_BUILD   build folder (default build-windows)
#   GKA_WINDOWS_TESTS   ON also builds the tests that run under Wine
#   GKA_WINDOWS_TARGETS targets to build (default: all)
# Needs g++-mingw-w64-x86-64-posix and dpkg-dev (scripts/setup.sh test
# installs them); the drawing libraries are cross-built once by
# scripts/windows-deps.sh and cached outside the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
[[ ${1:-} == -- ]] && shift

for tool in x86_64-w64-mingw32-g++-posix dpkg-source cmake ninja; do
  command -v "$tool" >/dev/null || {
    echo "build-windows: $tool is missing (run scripts/setup.sh test)" >&2; exit 1; }
done

build=${GKA_WINDOWS_BUILD:-build-windows}
deps=$(bash scripts/windows-deps.sh | tail -n 1)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DGKA_WINDOWS_DEPS="$deps" \
  -DGKA_BUILD_TESTS="${GKA_WINDOWS_TESTS:-OFF}" "$@"
# shellcheck disable=SC2086
cmake --build "$build" --parallel "$(nproc)" ${GKA_WINDOWS_TARGETS:+--target $GKA_WINDOWS_TARGETS}
echo "build-windows: $build/host/gloamfin-kids-arena.exe"
