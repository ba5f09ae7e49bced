#!/usr/bin/env bash
# Fails when CODE-MAP.md is not what scripts/code-map.sh writes: a source
# file added, removed or renamed, or an opening comment changed, without the
# map regenerated; or a file that opens without a comment.
set -euo pipefail
cd "$(dirname "$0")/.."
fresh=$(mktemp)
trap 'rm -f "$fresh"' EXIT
scripts/code-map.sh "$fresh"
if ! diff -u CODE-MAP.md "$fresh"; then
  echo "CODE-MAP.md is out of date: run scripts/code-map.sh" >&2
  exit 1
fi
