#!/usr/bin/env bash
# End-to-end: cmake --install puts the programs, the manual pages and the
# sample data in place, the pages cover what a sysop sets up and the keys a
# sysop uses, and the installed programs run on the sample data.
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
for page in nodeseek.1 nodeseek1.1 nodeseek-watch.1; do
  [ -f "$prefix/share/man/man1/$page" ] || fail "no manual page share/man/man1/$page"
done
for file in BBSROLL inst.doc nodeseek.cfg PCBOARD.SYS; do
  cmp -s "$prefix/share/nodeseek/sample/$file" "$(dirname "$0")/../../sample/$file" ||
    fail "share/nodeseek/sample/$file is not the sample's"
done

# The manual pages format without a warning and cover what a sysop sets up
# and the keys a sysop uses.
covers() {  # covers PAGE TOPIC...: the page names every topic
  local page=$1 text
  shift
  warnings=$(groff -man -Tutf8 -ww -z "$prefix/share/man/man1/$page" 2>&1)
  [ -z "$warnings" ] || fail "$page: $warnings"
  text=$(MANWIDTH=200 man -l "$prefix/share/man/man1/$page" 2>/dev/null)
  for topic in "$@"; do
    grep -q -- "$topic" <<<"$text" || fail "$page says nothing of $topic"
  done
}
covers nodeseek.1 SYNOPSIS ENVIRONMENT "DROP FILES" "EXIT STATUS" FILES NODESEEK_LINK \
  NODESEEK_CARRIER NODESEEK_CONSOLE NODESEEK_LOG NODESEEK_TERMINAL DOOR32.SYS DOOR.SYS \
  CALLINFO.BBS PCBOARD.SYS "HOT KEYS" WATCHING F3 F4 F5 F7 F8 F9 Alt-H Alt-N Alt-X Ctrl-] \
  --version nodeseek-watch
covers nodeseek-watch.1 SYNOPSIS KEYS OPTIONS ENVIRONMENT "EXIT STATUS" Ctrl-] Ctrl-C F5 F8 F9 \
  Alt-H NODESEEK_RUNDIR --version

# The installed programs name the project's version.
version=$(sed -n 's/^project(nodeseek VERSION \([0-9.]*\) .*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")
for program in nodeseek nodeseek1 nodeseek-watch; do
  said=$("$prefix/bin/$program" --version) || fail "$program --version fails"
  [ "$said" = "$program $version" ] || fail "$program --version says '$said'"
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
