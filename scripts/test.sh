#!/usr/bin/env bash
# Installs what is missing, builds orvVIX and its tests and runs the whole suite: the
# Release build through CTest (unit and host tests), then the unit tests under Address- and
# UndefinedBehaviorSanitizer, the concurrency stress tests under ThreadSanitizer and the
# fuzz targets for a bounded time. Fails on any failure.
# ORV_QUICK=1 runs the Release stage only.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
export CCACHE_BASEDIR="$(pwd)" CCACHE_NOHASHDIR=1
t0=$(date +%s)
last=$t0
stage() {
    local now; now=$(date +%s)
    echo "== [total $(( now - t0 ))s, previous stage $(( now - last ))s] $*"
    last=$now
}

stage "dependencies"
./scripts/deps.sh

stage "release: configure and build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --parallel "$jobs"

stage "release: tests"
ctest --test-dir build --output-on-failure --parallel "$jobs" --timeout 900

if [ "${ORV_QUICK:-0}" = "1" ]; then
    stage "done (quick)"
    exit 0
fi

stage "asan+ubsan: configure and build"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_SANITIZE=address,undefined -DORV_ASSET_DIR="$(pwd)/build/assets" \
    -DORV_BUILD_HOST_TESTS=ON
cmake --build build-asan --parallel "$jobs" --target orvvix_tests orvvix_host_tests

stage "asan+ubsan: unit and host tests"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
./build-asan/bin/orvvix_tests --gtest_brief=1
./build-asan/tests/Host/orvvix_host_tests_artefacts/RelWithDebInfo/orvvix_host_tests --gtest_brief=1
unset ASAN_OPTIONS UBSAN_OPTIONS

stage "tsan: configure and build"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_SANITIZE=thread -DORV_ASSET_DIR="$(pwd)/build/assets" \
    -DORV_BUILD_HOST_TESTS=OFF
cmake --build build-tsan --parallel "$jobs" --target orvvix_tests

stage "tsan: concurrency stress tests"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(pwd)/tests/tsan.supp" \
    ./build-tsan/bin/orvvix_tests --gtest_filter='*Stress*' --gtest_brief=1

if [ -d fuzz ]; then
    stage "fuzz: configure and build (clang, libFuzzer)"
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_FUZZ=ON -DORV_ASSET_DIR="$(pwd)/build/assets" \
        -DORV_BUILD_TESTS=OFF
    cmake --build build-fuzz --parallel "$jobs" --target orvvix_fuzzers
    stage "fuzz: run each target for ${ORV_FUZZ_SECONDS:-60}s"
    for f in build-fuzz/bin/fuzz_*; do
        name="$(basename "$f")"
        # New inputs go to a scratch corpus; the committed seeds are only read.
        scratch="build-fuzz/corpus/$name"
        mkdir -p "$scratch"
        "$f" -max_total_time="${ORV_FUZZ_SECONDS:-60}" -rss_limit_mb=4096 "$scratch" "fuzz/corpus/$name"
    done
fi

stage "done"
