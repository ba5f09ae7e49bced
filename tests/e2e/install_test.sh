#!/usr/bin/env bash
# End-to-end: cmake --install puts the programs, the manual page and the
# sample data in place, and the installed program runs on the sample data.
# Usage: tests/e2e/install_test.sh BUILD_DIRECTORY
set -euo pipefail
build=$1
prefix=$(mktemp -d "${TMPDIR:-/tmp}/nodeseek-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
fail() { echo "install: $*" >&2; exit 1; }

for program in nodeseek nodeseek1 nodeseek-watch; do
  [ -x "$prefix/bin/$program" ] || fail "no program bin/$program"
done
for page in nodeseek.1 nodeseek1.1; do
  [ -f "$prefix/share/man/man1/$page" ] || fail "no manual page share/man/man1/$page"
done
for file in BBSROLL inst.doc nodeseek.cfg PCBOARD.SYS; do
  cmp -s "$prefix/share/nodeseek/sample/$file" "$(dirname "$0")/../../sample/$file" ||
    fail "share/nodeseek/sample/$file is not the sample's"
done

# The manual page formats without a warning and covers what a sysop sets up.
warnings=$(groff -man -Tutf8 -ww -z "$prefix/share/man/man1/nodeseek.1" 2>&1)
[ -z "$warnings" ] || fail "the manual page: $warnings"
page=$(MANWIDTH=200 man -l "$prefix/share/man/man1/nodeseek.1" 2>/dev/null)
for topic in SYNOPSIS ENVIRONMENT "DROP FILES" "EXIT STATUS" FILES NODESEEK_LINK \
             NODESEEK_CARRIER NODESEEK_CONSOLE NODESEEK_LOG DOOR32.SYS DOOR.SYS CALLINFO.BBS \
             PCBOARD.SYS; do
  grep -q -- "$topic" <<<"$page" || fail "the manual page says nothing of $topic"
done

# The installed program: a usage line without a drop file, and a drop file
# it cannot open explained in the log, both with exit status 1.
node=$prefix/node
mkdir "$node"
cp "$prefix/share/nodeseek/sample/"* "$node/"
cd "$node"
status=0
NODESEEK_LOG=stderr "$prefix/bin/nodeseek" </dev/null >/dev/null 2>usage.txt || status=$?
[ "$status" -eq 1 ] || fail "without a drop file the exit status is $status"
grep -q "usage: nodeseek DROPFILE" usage.txt || fail "no usage line: $(cat usage.txt)"
status=0
NODESEEK_LOG=$node/door.log "$prefix/bin/nodeseek1" nowhere/DOOR.SYS </dev/null >/dev/null 2>&1 ||
  status=$?
[ "$status" -eq 1 ] || fail "with a missing drop file the exit status is $status"
grep -q "node -: ERROR: Unable to open: nowhere/DOOR.SYS" door.log ||
  fail "the log does not explain: $(cat door.log)"
echo "installed and ran from $prefix"
