#!/usr/bin/env bash
# Sets up, builds and starts the game (host and overlay); extra arguments go
# to the host, e.g. scripts/run.sh -mode boss
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh game
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGKA_BUILD_TESTS=OFF -DGKA_BUILD_BENCH=OFF
cmake --build build --parallel "$(nproc)" --target gloamfin-kids-arena
exec build/host/gloamfin-kids-arena "$@"
