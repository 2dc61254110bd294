#!/usr/bin/env bash
# AddressSanitizer and UndefinedBehaviorSanitizer checks, run by
# scripts/test.sh after the ordinary build and tests; any finding fails it.
#  1. The unit tests (types, engine, display), built again with
#     g++ and both sanitizers in build-asan. At -O0: the Beast sources take
#     several times as long to build with the sanitizers at -O1, and these
#     tests measure no speed.
#  2. The fuzz targets (fuzz/, clang's libFuzzer) for a short while each,
#     from the valid inputs in fuzz/corpus/.
# GKA_FUZZ_SECONDS sets the time per fuzz target (default 25).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
fuzz_seconds=${GKA_FUZZ_SECONDS:-25}
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
# A finding ends the program with a failure; leaks count as findings.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

echo "sanitizers: unit tests"
unit_tests=(types_tests engine_tests overlay_tests)
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Sanitize -DGKA_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-O0 -g $sanitizers" -DCMAKE_C_FLAGS="-O0 -g $sanitizers" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" -DCMAKE_SHARED_LINKER_FLAGS="$sanitizers"
cmake --build build-asan --parallel "$jobs" --target "${unit_tests[@]}"
# The host, browser and end-to-end tests run against the ordinary build.
for suite in types engine overlay; do
  "build-asan/tests/$suite/${suite}_tests" --gtest_brief=1
done

echo "sanitizers: fuzzing ${fuzz_seconds}s per target"
CC=clang CXX=clang++ cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-fuzz --parallel "$jobs"
for target in message_decoder:messages body_decoder:bodies hub_message:connection peer_cap:peers; do
  name=${target%%:*}_fuzzer
  corpus=fuzz/corpus/${target#*:}
  # New inputs go to a scratch corpus in the build tree; the committed one
  # is only read. A finding is written to build-fuzz/findings/.
  mkdir -p "build-fuzz/scratch/$name" build-fuzz/findings
  echo "fuzzing $name"
  "build-fuzz/$name" -max_total_time="$fuzz_seconds" -dict=fuzz/json.dict -max_len=8192 \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="build-fuzz/findings/$name-" "build-fuzz/scratch/$name" "$corpus"
done
