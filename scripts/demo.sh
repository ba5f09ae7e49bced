#!/usr/bin/env bash
# Builds the door and starts a local session in this terminal on a scratch
# copy of the sample data (the drop file is written back at the end).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNODESEEK_TESTS=OFF >/dev/null
cmake --build build >/dev/null
scratch=$(mktemp -d "${TMPDIR:-/tmp}/nodeseek-demo.XXXXXX")
cp sample/* "$scratch/"
cd "$scratch"
echo "Sample session in $scratch"
NODESEEK_CONSOLE=tty "$root/build/nodeseek" PCBOARD.SYS && status=0 || status=$?
echo "NODESEEK ended with exit code $status; the drop file is in $scratch/PCBOARD.SYS"
