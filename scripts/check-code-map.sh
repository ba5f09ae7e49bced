#!/usr/bin/env bash
# Fails when a source file is missing from CODE-MAP.md.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
while IFS= read -r f; do
  grep -q "\`${f#./}\`" CODE-MAP.md || { echo "CODE-MAP.md does not list $f"; status=1; }
done < <(find programs app doorlib pc host tests bench scripts -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.sh' -o -name '*.py' \) 2>/dev/null)
exit $status
