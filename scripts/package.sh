#!/usr/bin/env bash
# Builds the Debian package, build-package/nodeseek_<version>_<arch>.deb: a
# release build (no sanitizers, no tests) with Debian's hardening flags,
# stripped, from the same install rules as cmake --install. Prints the
# package's path.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh >&2
build=build-package
# Debian's flags for a package: stack protector, fortified calls, a
# read-only relocation table bound at start-up.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNODESEEK_TESTS=OFF \
  -DNODESEEK_SANITIZE=OFF -DNODESEEK_PACKAGE=ON \
  -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" >&2
cmake --build "$build" >&2
rm -f "$build"/nodeseek_*.deb
(cd "$build" && cpack -G DEB >&2)
ls "$PWD/$build"/nodeseek_*.deb
