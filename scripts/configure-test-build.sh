#!/usr/bin/env bash
# Configures the test build in directory $1: optimised as the programs
# shipped are (Release), with the sanitizers, and warnings as errors, so that
# what only an optimiser brings out shows in the tests. The test command and
# the stress runs build the same way.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNODESEEK_SANITIZE=ON \
  -DNODESEEK_WERROR=ON >/dev/null
