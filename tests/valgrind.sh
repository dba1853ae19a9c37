#!/usr/bin/env bash
# Runs the test suite with every run of the built artsift under valgrind's memcheck.
#
# The test executable itself runs natively; each child it starts through run_artsift runs as
# "valgrind ... artsift ..." (ARTSIFT_RUN_UNDER, see tests/support/scratch.h), with valgrind's
# report on descriptor 3, which the test collects into one log per run in the build folder.
# A memcheck error makes that run end with status 99, which fails its test; afterwards every log
# must say "0 errors", and the only blocks left at exit may be the string pool's, which stay
# reachable from its static pointer, and in a run that asks for TLS those that loading and using
# GnuTLS leave (each taken under net_tls_linux.cpp). Definite, indirect and possible leaks are
# errors.
#
#   tests/valgrind.sh [build folder]      (default build-valgrind at the top of the work tree)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$top/build-valgrind}
jobs=$(nproc 2>/dev/null || echo 2)

bash "$top/scripts/setup.sh" valgrind

# The time each test, and each run of artsift in it, may take under memcheck: ten times the
# longest that a test takes under it on an idle machine (about a minute), for a machine ten times
# slower. This is the limit that holds: the build's own is set to it.
limit=600

# A debug build, so that every frame of a report is there to be read.
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DARTSIFT_SANITIZE=OFF -DARTSIFT_TEST_TIMEOUT=$limit >/dev/null
cmake --build "$build" -j"$jobs" >/dev/null
build=$(cd "$build" && pwd)

logs=$build/valgrind-logs
rm -rf "$logs"
mkdir -p "$logs"

# --vgdb=no: valgrind writes no file of its own, so that a child under a file-size limit (the
# full-disk tests) still has all of its report.
export ARTSIFT_RUN_UNDER="valgrind --tool=memcheck --vgdb=no --log-fd=3 --error-exitcode=99 --num-callers=30
  --leak-check=full --show-leak-kinds=all --errors-for-leak-kinds=definite,indirect,possible"
export ARTSIFT_RUN_LOG=$logs

# The install test runs the program on its own, not through run_artsift; the rest is the suite.
ctest --test-dir "$build" --output-on-failure -j"$jobs" -E '^install_into_a_prefix$'

shopt -s nullglob
reports=("$logs"/*.log)
if [ ${#reports[@]} -eq 0 ]; then
    echo "valgrind.sh: no run of artsift went through valgrind" >&2
    exit 1
fi

bad=0
for log in "${reports[@]}"; do
    if ! grep -q 'ERROR SUMMARY: 0 errors' "$log"; then
        echo "== memcheck errors (or no summary) in $log" >&2
        cat "$log" >&2
        bad=1
        continue
    fi
    # Every block still in use at exit must have been taken by the string pool, or by GnuTLS.
    if ! awk '/are still reachable in loss record/ { inrec = 1; pool = 0; next }
              inrec && /mkstring|net_tls_linux/ { pool = 1 }
              inrec && /^==[0-9]+== *$/ { if (!pool) bad = 1; inrec = 0 }
              END { exit bad }' "$log"; then
        echo "== a block other than the string pool's is left at exit in $log" >&2
        cat "$log" >&2
        bad=1
    fi
done
[ $bad -eq 0 ] || exit 1
echo "== valgrind: ${#reports[@]} runs of artsift under memcheck: no error, no leak; only the string pool's (and GnuTLS's) blocks left at exit"
