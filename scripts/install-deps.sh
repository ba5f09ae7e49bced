#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
set -euo pipefail

# socat joins two pseudo-terminals for the serial test; groff-base and man-db
# check the manual page; telnet is the caller's client in the telnet test;
# valgrind counts the benchmarks' instructions; python3 drives the stress
# runs; asciinema plays the session recordings back; dpkg-dev (shlibdeps),
# file and fakeroot build the Debian package, and lintian checks it;
# clang-format checks the sources' layout.
packages=(cmake ninja-build g++ clang clang-format libclang-rt-dev pkg-config libgtest-dev
          libncurses-dev libvterm-dev socat groff-base man-db telnet valgrind python3 asciinema
          dpkg-dev file fakeroot lintian)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
