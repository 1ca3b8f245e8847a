#!/usr/bin/env bash
# Installs what is missing, builds orvVIX and its tests and runs the whole suite: the
# Release build through CTest (unit and host tests), then the unit tests under Address- and
# UndefinedBehaviorSanitizer, the concurrency stress tests under ThreadSanitizer and the
# fuzz targets for a bounded time (the budgets add up to under an hour on 8 cores).
# Fails on any failure.
# ORV_QUICK=1 runs the Release stage only.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${ORV_JOBS:-$(nproc)}
export CCACHE_BASEDIR="$(pwd)" CCACHE_NOHASHDIR=1
# Each stage has a time budget (seconds, on 8 cores); the log shows the time each took and
# flags a stage that ran over, so that CI's limit is never reached by surprise.
t0=$(date +%s)
last=$t0
last_name=""
last_budget=0
stage() {
    local budget=$1; shift
    local now; now=$(date +%s)
    local took=$(( now - last ))
    if [ -n "$last_name" ]; then
        echo "== [$last_name] took ${took}s of its ${last_budget}s budget"
        [ "$took" -le "$last_budget" ] || echo "== WARNING: [$last_name] ran over its budget"
    fi
    echo "== [total $(( now - t0 ))s] $* (budget ${budget}s)"
    last=$now
    last_name="$*"
    last_budget=$budget
}

stage 240 "dependencies"
./scripts/deps.sh

stage 420 "release: configure and build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --parallel "$jobs"

stage 300 "release: tests"
ctest --test-dir build --output-on-failure --parallel "$jobs" --timeout 900 -E 'Standalone.EndToEnd'
# The standalone end-to-end test drives the real program through X and a JACK server; on a
# heavily loaded machine a press or a JACK call now and then comes too late for its deadline.
# A fault of the program fails every attempt; the log shows each failed one.
ctest --test-dir build --output-on-failure --timeout 900 -R 'Standalone.EndToEnd' --repeat until-pass:3

if [ "${ORV_QUICK:-0}" = "1" ]; then
    stage 0 "done (quick)"
    exit 0
fi

stage 720 "asan+ubsan: configure and build"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_SANITIZE=address,undefined -DORV_ASSET_DIR="$(pwd)/build/assets" \
    -DORV_BUILD_HOST_TESTS=ON
cmake --build build-asan --parallel "$jobs"

stage 420 "asan+ubsan: unit and host tests"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure --parallel "$jobs" --timeout 1800 -E 'Standalone.EndToEnd'

stage 540 "tsan: configure and build"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_SANITIZE=thread -DORV_ASSET_DIR="$(pwd)/build/assets" \
    -DORV_BUILD_HOST_TESTS=OFF
cmake --build build-tsan --parallel "$jobs" --target orvvix_tests orvvix-cli

stage 240 "tsan: concurrency stress tests"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(pwd)/tests/tsan.supp" \
    ctest --test-dir build-tsan --output-on-failure --parallel "$jobs" --timeout 1800 -R Stress

if [ -d fuzz ]; then
    stage 540 "fuzz: configure and build (clang, libFuzzer)"
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_FUZZ=ON -DORV_ASSET_DIR="$(pwd)/build/assets" \
        -DORV_BUILD_TESTS=OFF
    cmake --build build-fuzz --parallel "$jobs" --target orvvix_fuzzers
    stage 150 "fuzz: run each target for ${ORV_FUZZ_SECONDS:-45}s"
    for f in build-fuzz/bin/fuzz_*; do
        name="$(basename "$f")"
        # New inputs go to a scratch corpus; the committed seeds are only read.
        scratch="build-fuzz/corpus/$name"
        mkdir -p "$scratch"
        "$f" -max_total_time="${ORV_FUZZ_SECONDS:-45}" -rss_limit_mb=4096 "$scratch" "fuzz/corpus/$name"
    done
fi

stage 0 "done"
