#!/usr/bin/env bash
# Writes CODE-MAP.md: one line per source pair (a header and its source
# together), from the first sentence of the comment that opens the header, or
# the file when it stands alone. Fails, naming them, when a file that needs
# one opens without a comment. Usage: code-map.sh [OUTPUT] (CODE-MAP.md).
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C
out=${1:-CODE-MAP.md}

# The folders in the order a reader meets them, top layer first; a folder
# missing here comes after the listed ones of its parent, by name.
declare -A order=(
  [.]="programs app doorlib pc host tests bench scripts"
  [programs]="nodeseek watch"
  [doorlib]="session io hw"
  [host]="link console watch system"
  [tests]="support pc host doorlib app e2e fuzz"
  [tests/host]="link console watch system"
  [tests/doorlib]="session io hw"
)

# A key that sorts a folder after its parent and among its siblings.
folder_key() {
  local parent=. key="" part rank i
  local -a parts
  IFS=/ read -ra parts <<< "$1"
  for part in "${parts[@]}"; do
    rank=99 i=0
    for name in ${order[$parent]:-}; do
      [ "$name" = "$part" ] && rank=$i
      i=$((i + 1))
    done
    key+=$(printf '%02d%s/' "$rank" "$part")
    if [ "$parent" = . ]; then parent=$part; else parent+=/$part; fi
  done
  echo "$key"
}

# The first sentence of the comment block that opens a file: its // lines,
# or its # lines after the interpreter line.
describe() {
  awk 'FNR == 1 && /^#!/ { next }
       /^(\/\/|#) / { sub(/^(\/\/|#) /, ""); text = text $0 " "; next }
       { exit }
       END { print text }' "$1" |
    sed -E 's/([.])( .*|$)/\1/; s/ +$//'
}

sources() {
  find "$1" -maxdepth 1 -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.sh' -o -name '*.py' \) |
    sort
}

missing=()
entry() {
  local dir=$1 described=$2 shown=$3 line
  line=$(describe "$described")
  [ -n "$line" ] || missing+=("$described")
  echo "- \`$dir/$shown\` — $line"
}

folders=$(find programs app doorlib pc host tests bench scripts -type d |
            while read -r d; do echo "$(folder_key "$d") $d"; done | sort | cut -d' ' -f2)
{
  echo "# Code map"
  echo
  echo "One line per source pair (a header and its source together), from the comment"
  echo "that opens the header. Regenerate with \`scripts/code-map.sh\`;"
  echo "\`scripts/check-code-map.sh\` fails when that would change this file."
  for dir in $folders; do
    files=$(sources "$dir")
    [ -n "$files" ] || continue
    echo
    echo "## $dir/"
    echo
    for f in $files; do
      name=${f##*/}
      base=${name%.*}
      case "$name" in
        *.cpp) [ -f "$dir/$base.h" ] && continue
               entry "$dir" "$f" "$name" ;;
        *.h) if [ -f "$dir/$base.cpp" ]; then
               entry "$dir" "$f" "$base.{h,cpp}"
             else
               entry "$dir" "$f" "$name"
             fi ;;
        *) entry "$dir" "$f" "$name" ;;
      esac
    done
  done
} > "$out"

if [ ${#missing[@]} -gt 0 ]; then
  printf 'opens without a comment: %s\n' "${missing[@]}" >&2
  exit 1
fi
