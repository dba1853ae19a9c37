#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz (clang++, AddressSanitizer, UndefinedBehaviorSanitizer)
# straight from the sources and runs them; fails on any finding.
#
#   tests/fuzz/run.sh                  every target, FUZZ_SECONDS (15) seconds each
#   tests/fuzz/run.sh TARGET           one target (switches, config, article, dirscan, reply)
#   tests/fuzz/run.sh TARGET FILE...   run TARGET once on each FILE: reproduces a finding
#
# FUZZ_SECONDS sets the time per target; FUZZ_BUILD the build folder (default build-fuzz at the
# top of the work tree), where the grown corpus (corpus/), the logs (logs/) and any finding
# (findings/) are kept. The committed seeds in tests/fuzz/corpus/ are only read.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${FUZZ_BUILD:-$top/build-fuzz}
seconds=${FUZZ_SECONDS:-15}
targets=(switches config article dirscan reply)

bash "$top/scripts/setup.sh" clang libclang-rt-dev

mkdir -p "$build"
build=$(cd "$build" && pwd)
cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

# The longest input each target is given: a configuration line, a configuration file, an article
# (49 pieces of 511 bytes and more), a pattern, a server's lines.
max_len() {
    case "$1" in
        switches) echo 1024 ;;
        config) echo 8192 ;;
        article) echo 32768 ;;
        dirscan) echo 128 ;;
        reply) echo 4096 ;;
    esac
}

options() {
    local t=$1
    echo "-max_len=$(max_len "$t") -timeout=10 -rss_limit_mb=2048 -artifact_prefix=$build/findings/$t-"
    case "$t" in switches | config) echo "-dict=$here/switches.dict" ;; esac
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
mkdir -p "$build/findings" "$build/logs"

if [ $# -ge 1 ]; then
    case " ${targets[*]} " in *" $1 "*) ;; *) echo "run.sh: no fuzz target '$1' (${targets[*]})" >&2; exit 2 ;; esac
fi

# Reproduce: run a target once on the given inputs.
if [ $# -ge 2 ]; then
    t=$1
    shift
    # shellcheck disable=SC2046
    exec "$build/fuzz_$t" $(options "$t") "$@"
fi

[ $# -eq 1 ] && targets=("$1")
failed=()
for t in "${targets[@]}"; do
    mkdir -p "$build/corpus/$t"
    log=$build/logs/$t.log
    echo "== fuzz_$t for $seconds s"
    # shellcheck disable=SC2046
    if "$build/fuzz_$t" $(options "$t") -max_total_time="$seconds" -print_final_stats=1 \
        "$build/corpus/$t" "$here/corpus/$t" >"$log" 2>&1; then
        grep -E '^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units)' "$log" || true
    else
        failed+=("$t")
        tail -n 60 "$log"
        for f in "$build/findings/$t"-*; do
            [ -e "$f" ] && echo "finding: reproduce with: tests/fuzz/run.sh $t $f"
        done
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzzing found faults in: ${failed[*]}" >&2
    exit 1
fi
echo "== fuzzing: no finding in ${targets[*]}"
