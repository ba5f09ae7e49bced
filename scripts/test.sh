#!/usr/bin/env bash
# Checks the code map and the sources' layout, builds everything from nothing, optimised, with the
# sanitizers and warnings as errors, runs every test, fuzzes every reader of
# outside input for a short while, runs a short, fixed slice of the stress
# runs, and builds and checks the Debian package.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
# The code map is what scripts/code-map.sh writes from the sources, and
# every C++ file is laid out as clang-format lays it out.
scripts/check-code-map.sh
find app bench doorlib host pc programs tests -name '*.cpp' -o -name '*.h' |
  xargs clang-format --dry-run -Werror
# Warnings are errors here, so a new one fails the test command. The
# sanitizers run on a Release build, optimised as the programs shipped are:
# what only an optimiser brings out (a store dropped, a false warning) shows.
scripts/configure-test-build.sh build-test
cmake --build build-test
# A short fuzz run of every reader of outside input; scripts/fuzz.sh runs longer.
scripts/fuzz.sh 11
ctest --test-dir build-test --output-on-failure -j "$(nproc)"
# A fixed slice of the stress runs; scripts/stress.sh --minutes M runs longer.
scripts/stress.sh --seed 1 --runs 24 --jobs 2
# The Debian package: a release build, cpack, and the package checked in a
# scratch root (scripts/package.sh prints its path).
package=$(scripts/package.sh)
tests/e2e/package_test.sh "$package"
