#!/usr/bin/env bash
# Instructions per unit of work, counted by callgrind: runs a command at two
# sizes and divides the difference of the counts by the difference of the
# sizes, so that the start and the end of the run cancel out.
# Usage: instructions.sh SMALL LARGE COMMAND... (the size is appended to the
# command). With BENCH_CHILD=1 the command is not counted itself: it is told
# the callgrind command to run its child under, in BENCH_WRAPPER.
set -euo pipefail
small=$1 large=$2
shift 2
count() {
  local out
  out=$(mktemp)
  if [ "${BENCH_CHILD:-0}" = 1 ]; then
    BENCH_WRAPPER="valgrind --tool=callgrind --callgrind-out-file=$out" "$@" >/dev/null 2>&1 || true
  else
    valgrind --tool=callgrind --callgrind-out-file="$out" "$@" >/dev/null 2>&1 || true
  fi
  grep -m1 '^summary:' "$out" | awk '{print $2}'
  rm -f "$out"
}
a=$(count "${@:1:$#}" "$small")
b=$(count "${@:1:$#}" "$large")
echo "$(( (b - a) / (large - small) ))"
