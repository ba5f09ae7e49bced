#!/usr/bin/env bash
# Randomized, repeatable runs of the built door under attack (hang-ups,
# signals, floods, a caller or a sysop's console that stops reading, bad
# files, other programs' locks, sessions nobody can use, standard
# descriptors closed, a stop and a continue), each checked and summed up in
# a table.
# Usage: scripts/stress.sh [--seed N] [--runs N | --minutes M] [--jobs N]
#                          [--bound SECONDS] [--replay N] [--keep]
# The door is the sanitizer build's (build-test), built here if needed;
# NODESEEK_STRESS_BUILD names another build directory.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${NODESEEK_STRESS_BUILD:-build-test}
if [ ! -f "$build/build.ninja" ]; then
  scripts/configure-test-build.sh "$build"
fi
cmake --build "$build" --target nodeseek >/dev/null
exec python3 scripts/stress.py --program "$build/nodeseek" "$@"
