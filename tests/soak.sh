#!/usr/bin/env bash
# The soak of tests/soak_test.cpp: postings arriving into a 60,000-article spool while artsift runs
# twenty times, with kills and overlapping runs; no wanted posting may be lost. A minute at most.
#   tests/soak.sh [BUILD_FOLDER]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$top/build}
ARTSIFT_SOAK=1 timeout 600 "$build/artsift_tests" --gtest_filter='SoakTest.*' --gtest_brief=1
