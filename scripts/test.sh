#!/usr/bin/env bash
# Installs what is missing, builds orvVIX and its tests (Release) and runs the whole suite
# through CTest. Fails on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

stage_start=$(date +%s)
stage() {
    local now; now=$(date +%s)
    echo "== [$(( now - stage_start ))s] $*"
}

stage "dependencies"
./scripts/deps.sh

stage "configure"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release

stage "build"
cmake --build build --parallel "$(nproc)"

stage "tests"
ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 900

stage "done"
