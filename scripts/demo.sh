#!/usr/bin/env bash
# Builds the door and starts a local session in this terminal on a scratch
# copy of the sample data, removed again when the session ends.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNODESEEK_TESTS=OFF >/dev/null
cmake --build build >/dev/null
scratch=$(mktemp -d "${TMPDIR:-/tmp}/nodeseek-demo.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cp sample/* "$scratch/"
cd "$scratch"
NODESEEK_CONSOLE=tty "$root/build/nodeseek" PCBOARD.SYS && status=0 || status=$?
echo "NODESEEK ended with exit code $status"
