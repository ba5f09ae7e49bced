#!/usr/bin/env bash
# Builds the benchmarks optimised (no sanitizers) and prints every figure
# beside its goal. Arguments are passed to each benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DNODESEEK_TESTS=OFF -DNODESEEK_BENCH=ON >/dev/null
cmake --build build-bench
build-bench/bench/machine_bench "$@"
build-bench/bench/driver_bench "$@"
