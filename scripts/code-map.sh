#!/usr/bin/env bash
# Writes CODE-MAP.md: one line per source file, from the comment that opens
# the file (or its header's, for an implementation file).
set -euo pipefail
cd "$(dirname "$0")/.."

describe() {
  local file=$1 line
  # The opening comment block, joined, up to its first full stop.
  line=$(awk '/^\/\/ /{sub(/^\/\/ /,""); printf "%s ", $0; next} {exit}' "$file" |
         sed -E 's/([.])( |$).*/\1/; s/ +$//')
  if [ -z "$line" ] && [ -f "${file%.cpp}.h" ]; then
    line="implementation of $(basename "${file%.cpp}.h")"
  fi
  if [ -z "$line" ]; then
    line=$(awk 'NR>1 && /^# /{sub(/^# /,""); printf "%s ", $0; next} NR>1{exit}' "$file" |
           sed -E 's/([.])( |$).*/\1/; s/ +$//')
  fi
  echo "${line:-(no description)}"
}

{
  echo "# Code map"
  echo
  echo "One line per source file. Regenerate with \`scripts/code-map.sh\`."
  for dir in programs/nodeseek programs/watch app doorlib doorlib/session doorlib/io doorlib/hw pc host/link host/console host/watch host/system tests/support tests/pc tests/host/link tests/host/console tests/host/watch tests/host/system tests/doorlib tests/doorlib/session tests/doorlib/io tests/doorlib/hw tests/app tests/e2e tests/fuzz bench scripts; do
    files=$(find "$dir" -maxdepth 1 -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.sh' -o -name '*.py' \) 2>/dev/null | sort || true)
    if [ -z "$files" ]; then continue; fi
    echo
    echo "## $dir/"
    echo
    for f in $files; do echo "- \`$f\` — $(describe "$f")"; done
  done
} > CODE-MAP.md
