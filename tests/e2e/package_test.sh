#!/usr/bin/env bash
# End-to-end: the Debian package. lintian finds no error in it; unpacked into
# a scratch root it holds the programs, every manual page, the sample data
# and the documents; the programs answer --help and --version, every page
# reads with man -l, the packaged door runs a short session with a
# recording, and it stops plainly when too few descriptors or too little
# memory are left it.
# Usage: tests/e2e/package_test.sh PACKAGE.deb
set -euo pipefail
deb=$(realpath "$1")
source_dir=$(realpath "$(dirname "$0")/../..")
root=$(mktemp -d "${TMPDIR:-/tmp}/nodeseek-package.XXXXXX")
door=
cleanup() {
  [ -z "$door" ] || kill "$door" 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT
fail() { echo "package: $*" >&2; exit 1; }

version=$(dpkg-deb -f "$deb" Version)
arch=$(dpkg-deb -f "$deb" Architecture)
[ "$(basename "$deb")" = "nodeseek_${version}_${arch}.deb" ] || fail "named $(basename "$deb")"
grep -q "^project(nodeseek VERSION $version " "$source_dir/CMakeLists.txt" ||
  fail "version $version is not the project's"
dpkg-deb -f "$deb" Depends | grep -q "libncursesw6" ||
  fail "no run-time dependencies found in the programs: $(dpkg-deb -f "$deb" Depends)"

# lintian: an error fails the package; anything else is shown.
findings=$(lintian "$deb" 2>/dev/null || true)
[ -z "$findings" ] || echo "$findings"
! grep -q '^E:' <<<"$findings" || fail "lintian reports errors"

dpkg-deb -x "$deb" "$root"
usr=$root/usr
for program in nodeseek nodeseek1 nodeseek-watch; do
  [ -x "$usr/bin/$program" ] || fail "no program /usr/bin/$program"
  "$usr/bin/$program" --help | grep -q "^usage: $program" || fail "$program --help gives no usage"
  file -L "$usr/bin/$program" | grep -q ", stripped$" || fail "$program is not stripped"
done
# Each program names the package's version, with exit status 0.
for program in nodeseek nodeseek1 nodeseek-watch; do
  said=$(cd "$root" && NODESEEK_LOG=none "$usr/bin/$program" --version </dev/null 2>&1) ||
    fail "$program --version ends with exit status $?: $said"
  [ "$said" = "$program $version" ] || fail "$program --version says '$said', not $version"
done

# Every manual page of the source, gzipped, and each one reads (a page that
# points at another, from where man finds that one).
for page in "$source_dir"/docs/*.1; do
  packaged=$usr/share/man/man1/$(basename "$page").gz
  [ -f "$packaged" ] || fail "no manual page /usr/share/man/man1/$(basename "$page").gz"
  text=$(cd "$usr/share/man" && MANWIDTH=80 man -l "$packaged" 2>&1) || fail "man -l $packaged"
  grep -q "^NAME" <<<"$text" || fail "$(basename "$page") does not read: $text"
  ! grep -qi "warning\|can't open" <<<"$text" || fail "$(basename "$page"): $text"
done
for document in README.md.gz DECISIONS.md.gz WATCH-PROTOCOL.md.gz changelog.gz copyright; do
  [ -f "$usr/share/doc/nodeseek/$document" ] || fail "no /usr/share/doc/nodeseek/$document"
done
for file in BBSROLL inst.doc nodeseek.cfg PCBOARD.SYS; do
  cmp -s "$usr/share/nodeseek/sample/$file" "$source_dir/sample/$file" ||
    fail "/usr/share/nodeseek/sample/$file is not the sample's"
done

# A remote caller on a pipe: Enter at the banner, X at the menu. Each step
# waits for its prompt, within a generous bound.
node=$root/node
mkdir "$node"
cp "$usr/share/nodeseek/sample/"* "$node/"
cd "$node"
for line in COM1: 2400 8 1 19200 Y N N N "MARY SMITH" "BOSTON, MA" "" "" PW 10 5 01/31/94 3600 \
            60 GR 10 N 1 0 "" 3 Z 0 0 0 0; do
  printf '%s\r\n' "$line"
done >DOOR.SYS
mkfifo keys
NODESEEK_LINK=stdio NODESEEK_CONSOLE=none NODESEEK_LOG="$node/door.log" NODESEEK_RECORD="$node/casts" \
  "$usr/bin/nodeseek" DOOR.SYS <keys >screen.out 2>/dev/null &
door=$!
exec 3>keys
shows() {  # waits up to 30 s for the caller's screen to show $1
  for _ in $(seq 300); do
    grep -qF "$1" screen.out && return 0
    kill -0 "$door" 2>/dev/null || break
    sleep 0.1
  done
  fail "the session never showed '$1'"
}
shows "Press (Enter) to continue:"
printf '\r' >&3
shows "Command? "
printf 'x\r' >&3
shows "Returning to system"
for _ in $(seq 300); do kill -0 "$door" 2>/dev/null || break; sleep 0.1; done
status=0
wait "$door" || status=$?
door=
exec 3>&-
[ "$status" -eq 0 ] || fail "the session ended with exit status $status: $(cat door.log)"
cast=$(ls "$node"/casts/node1-*.cast) || fail "no recording: $(cat door.log)"
grep -q "session end: the caller left, 0 minutes used, recording $cast, exit code 0" door.log ||
  fail "the log's end line: $(cat door.log)"
python3 - "$cast" <<'PY' || fail "the recording is no asciicast v2 file"
import json, sys
lines = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
assert lines[0]["version"] == 2 and lines[0]["width"] == 80 and lines[0]["height"] == 25
assert "Returning to system" in "".join(text for _, kind, text in lines[1:] if kind == "o")
PY
# The shipped door under limits a sanitizer build cannot run under: too few
# descriptors, and every address-space size from too small to load to
# enough for a session, in steps small enough to meet the narrow band where
# the program loads but its heap runs out. Each start says why it stopped
# and ends with exit code 1 (127 is the loader's own), never an abort. The
# caller's pipe is closed at once, so a door that did start ends there too.
limited() {  # runs the door under prlimit $1; prints its exit status
  local status=0
  : | NODESEEK_LINK=stdio NODESEEK_CONSOLE=none NODESEEK_LOG=stderr NODESEEK_TERMINAL=ansi \
    timeout 20 prlimit "$1" "$usr/bin/nodeseek" DOOR.SYS >limited.out 2>limited.err || status=$?
  ! grep -q "terminate called" limited.err || fail "prlimit $1: aborted: $(cat limited.err)"
  [ "$status" -ne 1 ] || grep -q "^NODESEEK" limited.err || fail "prlimit $1: exit 1, nothing said"
  echo "$status"
}
[ "$(limited --nofile=4)" -eq 1 ] || fail "prlimit --nofile=4: $(cat limited.err)"
grep -q "cannot start: only .*(RLIMIT_NOFILE is 4); a session needs 18" limited.err ||
  fail "prlimit --nofile=4 said: $(cat limited.err)"
out_of_memory=0
started=0
for kib in $(seq 4096 8 12288); do
  status=$(limited --as=$((kib * 1024)))
  case $status in
    1 | 127) ;;
    *) fail "prlimit --as=${kib}KiB: exit status $status: $(cat limited.err)" ;;
  esac
  if grep -q "NODESEEK: cannot go on: out of memory" limited.err; then out_of_memory=1; fi
  if grep -q "session end: " limited.err; then started=1; fi
done
[ "$out_of_memory" -eq 1 ] || fail "no address-space limit ran the door out of memory"
[ "$started" -eq 1 ] || fail "no address-space limit let the door start its session"
echo "package $(basename "$deb"): checked"
