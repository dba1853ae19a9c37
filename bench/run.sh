#!/usr/bin/env bash
# shellcheck disable=SC2046  # the table cells are single words, split on purpose
# Times artsift's spool scan against the floor (list, status, open, read the first 4 KiB, close),
# the listing floor (list and status only) and grep, on generated spools of 2,000, 20,000 and
# 65,000 articles, and prints a table of medians, ratios and peak resident memory.
#
#   bench/run.sh                 everything (about 3 GB of spool under build-bench/)
#   RUNS=21 bench/run.sh         more timed rounds (default 11, after one warm-up round)
#   SIZES="2000 20000" bench/run.sh
#   STRACE=0 bench/run.sh        skip the system-call counts
#   ARTSIFT_BIN=/path/artsift bench/run.sh   time that binary instead of building one
#
# Everything is built and generated under build-bench/ in the checkout; spools are kept between
# runs and regenerated only when the generator changes.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
B=$ROOT/build-bench
RUNS=${RUNS:-11}
SIZES=${SIZES:-"2000 20000 65000"}
STRACE=${STRACE:-1}
SEED=1993
export LC_ALL=C  # EPOCHREALTIME and awk's numbers with a decimal point

# --- tools ---------------------------------------------------------------------------------------
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v make >/dev/null || need+=(make)
[ -x /usr/bin/time ] || need+=(time)
if [ "$STRACE" = 1 ] && ! command -v strace >/dev/null; then need+=(strace); fi
if [ ${#need[@]} -gt 0 ]; then
    bash "$ROOT/scripts/setup.sh" "${need[@]}"
fi

mkdir -p "$B/tools"

# --- build ---------------------------------------------------------------------------------------
echo "building bench programs" >&2
g++ -std=c++17 -O2 -Wall -Wextra -Werror -o "$B/tools/gen_spool" "$ROOT/bench/gen_spool.cpp"
g++ -std=c++17 -O2 -Wall -Wextra -Werror -o "$B/tools/floor" "$ROOT/bench/floor.cpp"

ARTSIFT=${ARTSIFT_BIN:-}
if [ -n "$ARTSIFT" ]; then
    echo "using the given artsift: $ARTSIFT" >&2
elif [ -f "$ROOT/CMakeLists.txt" ]; then
    echo "building artsift (Release)" >&2
    if cmake -S "$ROOT" -B "$B" -DCMAKE_BUILD_TYPE=Release -DARTSIFT_TESTS=OFF >"$B/cmake.log" 2>&1 &&
        cmake --build "$B" --target artsift -j"$(nproc)" >>"$B/cmake.log" 2>&1; then
        ARTSIFT=$B/artsift
    else
        echo "artsift did not build (see $B/cmake.log); timing the floor and grep only" >&2
    fi
else
    echo "no CMakeLists.txt yet; timing the floor and grep only" >&2
fi

# --- spools --------------------------------------------------------------------------------------
# artsift takes a spool path of at most 53 characters, lower case (it folds the pattern), so the
# spools are reached through short links when the checkout's own path would not do.
LINKS=/tmp/asb
if [[ "$B/spool-65000/" =~ ^[a-z0-9/._-]+$ ]] && [ ${#B} -le 40 ]; then
    SROOT=$B
else
    SROOT=$LINKS
    mkdir -p "$SROOT"
fi
STAMP_KEY=$(sha1sum "$ROOT/bench/gen_spool.cpp" | cut -c1-12)-$SEED

spool_dir() {  # the path the programs are given
    if [ "$SROOT" = "$B" ]; then echo "$B/spool-$1/"; else echo "$SROOT/$1/"; fi
}

for n in $SIZES; do
    real=$B/spool-$n
    if [ "$(cat "$real.stamp" 2>/dev/null || true)" != "$STAMP_KEY" ]; then
        echo "generating $n articles" >&2
        rm -rf "$real" "$real.stamp"
        "$B/tools/gen_spool" "$n" "$real" "$SEED" >&2
        echo "$STAMP_KEY" >"$real.stamp"
    fi
    if [ "$SROOT" != "$B" ]; then ln -sfn "$real" "$SROOT/$n"; fi
done

# Configuration per spool: a few wanted archives, state files next to the spools.
write_config() {
    local n=$1 dir
    dir=$(spool_dir "$n")
    cat >"$B/cfg-$n" <<EOF
# benchmark configuration for the $n-article spool
/dir='$dir'
/last='$SROOT/last-$n'
/batch='$SROOT/batch-$n.bat'
/temp='$SROOT/t/'
/file='$SROOT/faq.zip'
/archive='unix-faq/faq/part1' /name=unix1.faq
/archive='macintosh/comm-faq/part2' /name=maccomm2.faq
/archive='C-faq/faq/part3' /name=cfaq3.faq
/file='$SROOT/games.zip'
/archive='games/go-faq/part1' /name=go1.faq
/archive='linux/faq/part4' /name=linux4.faq
EOF
    printf '%d\r\n' $((n - 10)) >"$B/daily-$n"
}

# --- timing --------------------------------------------------------------------------------------
export TZ=UTC
unset SWITCHAR
OUT=$B/results
rm -rf "$OUT"
mkdir -p "$OUT"

# The commands of one spool are timed in rounds, each round running every command once, so that
# a change in the machine's load while the benchmark runs falls on all of them alike. The first
# round warms the page cache and is not counted. stdout goes to a file, not to /dev/null: GNU grep
# stops at the first match of the whole tree when its output is /dev/null.
declare -A CMD
KEYS=()
add_cmd() {  # add_cmd KEY CMD...
    CMD[$1]=$2
    KEYS+=("$1")
}

run_once() {  # run_once KEY: prints the wall time of one run of KEY's command in microseconds
    local key=$1 t0 t1
    # The daily run starts from a saved number ten below the top.
    case $key in daily-*) cp "$B/daily-${key#daily-}" "$SROOT/last-${key#daily-}" ;; esac
    t0=${EPOCHREALTIME/./}
    # shellcheck disable=SC2086
    case $key in
        notz-*) (unset TZ; exec ${CMD[$key]}) >"$OUT/stdout" 2>/dev/null || true ;;
        *) (exec ${CMD[$key]}) >"$OUT/stdout" 2>/dev/null || true ;;
    esac
    t1=${EPOCHREALTIME/./}
    echo $((t1 - t0))
}

median_ms() {  # median_ms FILE: the median of the microsecond figures in FILE, in ms
    sort -n "$1" | awk '{ v[NR] = $1 }
        END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.1f\n", m / 1000 }'
}

for n in $SIZES; do
    dir=$(spool_dir "$n")
    KEYS=()
    add_cmd "floor-$n" "$B/tools/floor $dir"
    add_cmd "list-$n" "$B/tools/floor --list $dir"
    add_cmd "grep-$n" "grep -r -m1 -i ^archive-name: $dir"
    if [ -n "$ARTSIFT" ]; then
        write_config "$n"
        add_cmd "full-$n" "$ARTSIFT $B/cfg-$n /nolast"
        add_cmd "daily-$n" "$ARTSIFT $B/cfg-$n"
        add_cmd "notz-$n" "$ARTSIFT $B/cfg-$n /nolast"
    fi
    echo "timing the $n-article spool: ${KEYS[*]}" >&2
    for key in "${KEYS[@]}"; do run_once "$key" >/dev/null; done
    for ((r = 1; r <= RUNS; r++)); do
        for key in "${KEYS[@]}"; do run_once "$key" >>"$OUT/$key.us"; done
    done
    for key in "${KEYS[@]}"; do
        median_ms "$OUT/$key.us" >"$OUT/$key.ms"
        sort -n "$OUT/$key.us" | awk 'NR == 1 { printf "%.1f\n", $1 / 1000 }' >"$OUT/$key.min"
        case $key in daily-*) cp "$B/daily-$n" "$SROOT/last-$n" ;; esac
        # shellcheck disable=SC2086
        case $key in
            notz-*) (unset TZ; exec /usr/bin/time -o "$OUT/$key.rss" -f %M ${CMD[$key]}) ;;
            *) /usr/bin/time -o "$OUT/$key.rss" -f %M ${CMD[$key]} ;;
        esac >"$OUT/stdout" 2>/dev/null || true
        tail -n 1 "$OUT/$key.rss" >"$OUT/$key.kb"
    done
done

# --- table ---------------------------------------------------------------------------------------
val() { cat "$OUT/$1" 2>/dev/null || echo -; }
per_entry() {  # per_entry A B N: (A - B) ms spread over N entries, in microseconds
    awk -v a="$(val "$1")" -v b="$(val "$2")" -v n="$3" \
        'BEGIN { if (a == "-" || b == "-") print "-"; else printf "%.2f\n", (a - b) * 1000 / n }'
}
ratio() {  # ratio A B: A / B to two places, or - when either is missing
    awk -v a="$(val "$1")" -v b="$(val "$2")" \
        'BEGIN { if (a == "-" || b == "-" || b + 0 == 0) print "-"; else printf "%.2f\n", a / b }'
}
row() {  # row LABEL CELL... (cells are already formatted)
    printf '%-40s' "$1"
    shift
    for c in "$@"; do printf '%12s' "$c"; done
    printf '\n'
}
cells() {  # cells FN ARGS-WITH-N: one cell per size, N substituted (a lone N becomes the size)
    local fn=$1 n
    shift
    for n in $SIZES; do "$fn" "${@//N/$n}"; done
}

echo
echo "artsift scan benchmark: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
echo "median of $RUNS rounds after one warm-up round (warm page cache), TZ=UTC, SWITCHAR unset"
echo
header=()
for n in $SIZES; do header+=("$n"); done
row "wall time, ms / articles" "${header[@]}"
row "artsift /nolast (full scan)" $(cells val full-N.ms)
row "artsift daily (10 new articles)" $(cells val daily-N.ms)
row "floor (list, stat, open, read 4K)" $(cells val floor-N.ms)
row "listing floor (list, stat)" $(cells val list-N.ms)
row "grep -r -m1 -i '^archive-name:'" $(cells val grep-N.ms)
row "artsift /nolast with TZ unset" $(cells val notz-N.ms)
echo
row "ratios" "${header[@]}"
row "artsift / floor (target <= 1.2)" $(cells ratio full-N.ms floor-N.ms)
row "artsift / grep (target < 1)" $(cells ratio full-N.ms grep-N.ms)
row "daily / listing floor (target <= 1.3)" $(cells ratio daily-N.ms list-N.ms)
row "TZ unset / TZ=UTC" $(cells ratio notz-N.ms full-N.ms)
row "the same from the fastest run of each:" "${header[@]}"
row "  artsift / floor" $(cells ratio full-N.min floor-N.min)
row "  artsift / grep" $(cells ratio full-N.min grep-N.min)
row "  daily / listing floor" $(cells ratio daily-N.min list-N.min)
row "  TZ unset / TZ=UTC" $(cells ratio notz-N.min full-N.min)
echo
row "per entry, microseconds" "${header[@]}"
row "artsift full scan minus floor" $(cells per_entry full-N.ms floor-N.ms N)
row "TZ unset minus TZ=UTC" $(cells per_entry notz-N.ms full-N.ms N)
row "daily minus listing floor" $(cells per_entry daily-N.ms list-N.ms N)
if [[ " $SIZES " == *" 20000 "* && " $SIZES " == *" 65000 "* ]]; then
    echo
    row "growth 65000 / 20000 (target <= 3.6)" "artsift" "floor" "grep"
    row "medians" "$(ratio full-65000.ms full-20000.ms)" "$(ratio floor-65000.ms floor-20000.ms)" \
        "$(ratio grep-65000.ms grep-20000.ms)"
    row "fastest runs" "$(ratio full-65000.min full-20000.min)" "$(ratio floor-65000.min floor-20000.min)" \
        "$(ratio grep-65000.min grep-20000.min)"
fi
echo
row "peak resident memory, KB" "${header[@]}"
row "artsift /nolast (target < 4096, flat)" $(cells val full-N.kb)
row "artsift daily" $(cells val daily-N.kb)
row "floor" $(cells val floor-N.kb)
row "listing floor" $(cells val list-N.kb)
row "grep" $(cells val grep-N.kb)

# --- system calls per article --------------------------------------------------------------------
if [ "$STRACE" = 1 ] && command -v strace >/dev/null; then
    n=20000
    [[ " $SIZES " == *" $n "* ]] || n=${SIZES%% *}
    dir=$(spool_dir "$n")
    echo
    echo "system calls per article, full scan of the $n-article spool (strace -c -f)"
    strace_per() {  # strace_per LABEL CMD...
        local label=$1
        shift
        strace -c -f -o "$OUT/strace-$label" "$@" >/dev/null 2>&1 || true
        awk -v n="$n" -v label="$label" '
            $1 ~ /^[0-9.]+$/ && NF >= 5 { name = $NF; calls = ($4 ~ /^[0-9]+$/) ? $4 : 0
                                          if (name != "total" && calls >= n / 100)
                                              line = line sprintf("  %s %.2f", name, calls / n) }
            $NF == "total" { total = $4 + 0 }
            END { printf "%-10s%s  | total %.2f\n", label, line, total / n }' "$OUT/strace-$label"
    }
    strace_per floor "$B/tools/floor" "$dir"
    if [ -n "$ARTSIFT" ]; then
        strace_per artsift "$ARTSIFT" "$B/cfg-$n" /nolast
    fi
fi
