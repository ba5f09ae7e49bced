#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each on its seed corpus for a
# while: scripts/fuzz.sh [seconds per target] (default 20).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNODESEEK_FUZZ=ON \
  -DNODESEEK_TESTS=OFF >/dev/null
cmake --build build-fuzz
status=0
for target in pcboard_sys line_dropfile door32_sys users_record port_override watch_messages \
              telnet terminal_input; do
  work=$(mktemp -d)
  cp tests/fuzz/corpus/$target/* "$work/"
  echo "fuzzing $target for ${seconds}s"
  log="$work.log"
  if ! ASAN_OPTIONS=detect_leaks=0 build-fuzz/tests/fuzz/fuzz_$target -max_total_time="$seconds" \
        -detect_leaks=0 -artifact_prefix="$work/" "$work" >"$log" 2>&1; then
    grep -E "ERROR|SUMMARY|#[0-9]+ 0x" "$log" | head -n 30
    echo "fuzz_$target found a fault; the input is in $work"
    status=1
    continue
  fi
  grep -E "^Done" "$log"
  rm -rf "$work" "$log"
done
exit $status
