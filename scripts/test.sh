#!/usr/bin/env bash
# Builds everything from nothing, with the sanitizers, runs every test, and
# fuzzes every reader of outside input for a short while.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNODESEEK_SANITIZE=ON >/dev/null
cmake --build build-test
# A short fuzz run of every reader of outside input; scripts/fuzz.sh runs longer.
scripts/fuzz.sh 15
ctest --test-dir build-test --output-on-failure -j "$(nproc)"
