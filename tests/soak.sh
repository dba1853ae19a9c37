#!/usr/bin/env bash
# The soaks of tests/soak_test.cpp: postings arriving into a 60,000-article spool while artsift and
# its script run again and again, killed, failing and overlapping, with /commit=batch and with the
# default /commit=run; no wanted posting may be lost. A few minutes at most.
#   tests/soak.sh [BUILD_FOLDER]
# The archives of the /commit=batch soak go on a small tmpfs of their own, mounted in a mount
# namespace (as a plain user, in a user namespace too), so that a packer can find the disk full.
# Where no such mount can be made, packers fail by their exit status alone, and the soak says so.
# ARTSIFT_SOAK_BINARY names another artsift to soak than the one built.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$top/build}
tests=(env ARTSIFT_SOAK=1 timeout 600 "$build/artsift_tests" --gtest_filter='SoakTest.*' --gtest_brief=1)

ns=(unshare -m)
[ "$(id -u)" -eq 0 ] || ns=(unshare -r -m)
full=$(mktemp -d)
trap 'rmdir "$full" 2>/dev/null || true' EXIT
if "${ns[@]}" sh -c 'mount -t tmpfs -o size=2m artsift-soak "$0"' "$full" 2>/dev/null; then
  "${ns[@]}" sh -c 'mount -t tmpfs -o size=2m artsift-soak "$0" && ARTSIFT_SOAK_FULL="$0" exec "$@"' \
    "$full" "${tests[@]}"
else
  echo "soak: no tmpfs can be mounted here, so no packer meets a full disk"
  "${tests[@]}"
fi
