#!/usr/bin/env bash
# Builds the benchmarks optimised (no sanitizers) and prints every figure
# beside its goal.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DNODESEEK_TESTS=OFF -DNODESEEK_BENCH=ON >/dev/null
cmake --build build-bench
# Arguments: megabytes for the output benchmarks, seconds of waiting, lines of
# the generated BBS list.
megabytes=${1:-256}
seconds=${2:-60}
lines=${3:-1000000}
build-bench/bench/machine_bench "$megabytes" "$seconds"
build-bench/bench/driver_bench "$megabytes"
build-bench/bench/session_bench build-bench/nodeseek "$lines" "$seconds"
