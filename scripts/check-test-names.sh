#!/usr/bin/env bash
# Fails when a parameterised test case has no readable name (gtest numbers the
# cases of a suite instantiated without a name generator): check-test-names.sh
# TEST-BINARY...
set -euo pipefail
status=0
for binary in "$@"; do
  unnamed=$("$binary" --gtest_list_tests | grep -E '^  [A-Za-z0-9_]+/[0-9]+( |$)' || true)
  if [[ -n "$unnamed" ]]; then
    echo "$(basename "$binary"): cases without a name:"
    echo "$unnamed"
    status=1
  fi
done
[[ $status == 0 ]] && echo "every parameterised case has a name"
exit $status
