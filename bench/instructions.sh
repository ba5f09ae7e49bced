#!/usr/bin/env bash
# Instructions per unit of work, counted by callgrind: runs a command at two
# sizes and divides the difference of the counts by the difference of the
# sizes, so that the start and the end of the run cancel out.
# Usage: instructions.sh SMALL LARGE COMMAND... (the command's last argument
# is the size, appended here)
set -euo pipefail
small=$1 large=$2
shift 2
count() {
  local out
  out=$(mktemp)
  valgrind --tool=callgrind --callgrind-out-file="$out" "$@" >/dev/null 2>&1 || true
  grep -m1 '^summary:' "$out" | awk '{print $2}'
  rm -f "$out"
}
a=$(count "$@" "$small")
b=$(count "$@" "$large")
echo "$(( (b - a) / (large - small) ))"
