#!/usr/bin/env bash
# shellcheck disable=SC2046  # the table cells are single words, split on purpose
# Times artsift's spool scan against the floor (list, status, open, read the first 4 KiB, close),
# the listing floor (list and status only), the names floor (list only) and grep, on generated
# spools of 2,000, 20,000 and 65,000 articles, with a warm page cache and with a cold one, and
# prints tables of medians, ratios and peak resident memory.
#
#   bench/run.sh                 everything (about 3 GB of spool under build-bench/)
#   RUNS=21 bench/run.sh         more timed rounds (default 11 warm, after one warm-up round)
#   COLD_RUNS=5 bench/run.sh     timed rounds with the cache emptied before every run (default 5)
#   MODES=warm bench/run.sh      only the warm tables (MODES=cold: only the cold ones; none: neither)
#   SIZES="2000 20000" bench/run.sh
#   STRACE=0 bench/run.sh        skip the system-call counts
#   CALLGRIND=1 bench/run.sh     also count the instructions of a full scan of the smallest spool
#   ARTSIFT_BIN=/path/artsift bench/run.sh   time that binary instead of building one
#
# Everything is built and generated under build-bench/ in the checkout; spools are kept between
# runs and regenerated only when the generator changes.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
B=$ROOT/build-bench
RUNS=${RUNS:-11}
COLD_RUNS=${COLD_RUNS:-5}
MODES=${MODES:-"warm cold"}
CALLGRIND=${CALLGRIND:-0}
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
if [ "$CALLGRIND" = 1 ] && ! command -v valgrind >/dev/null; then need+=(valgrind); fi
[[ " $MODES " != *" cold "* ]] || command -v fincore >/dev/null || need+=(util-linux)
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
if [[ "$B/spool-999999/" =~ ^[a-z0-9/._-]+$ ]] && [ ${#B} -le 39 ]; then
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
    # Past 65535 the numbers must be 32-bit.
    if [ "$n" -gt 65535 ]; then echo "/numbers=32" >>"$B/cfg-$n"; fi
    printf '%d\r\n' $((n - 10)) >"$B/daily-$n"
}

# --- timing --------------------------------------------------------------------------------------
export TZ=UTC
unset SWITCHAR
OUT=$B/results
rm -rf "$OUT"
mkdir -p "$OUT"

# The commands of one spool are timed in rounds, each round running every command once, in the
# listed order in odd rounds and in the reverse order in even ones (A B C, C B A, ...), so that a
# change in the machine's load falls on all of them alike and no command always follows the same
# one. Ratios are taken within each round and the median of those is reported. stdout goes to a
# file, not to /dev/null: GNU grep stops at the first match of the whole tree when its output is
# /dev/null.
declare -A CMD
KEYS=()
add_cmd() {  # add_cmd KEY CMD...
    CMD[$1]=$2
    KEYS+=("$1")
}

# Emptying the cache: the whole page cache, dentries and inodes with drop_caches where that is
# allowed (root outside a container), else the pages of every article with posix_fadvise, which
# leaves the directory's blocks and the inodes cached. Either way a sample of the articles is
# checked with fincore to hold no page afterwards. The programs and their libraries are read
# back at once, so that only the spool is cold.
COLD_HOW=
drop_cache() {  # drop_cache DIR
    if [ -z "$COLD_HOW" ]; then
        if (echo 3 >/proc/sys/vm/drop_caches) 2>/dev/null; then COLD_HOW=drop_caches; else COLD_HOW=fadvise; fi
    fi
    sync
    if [ "$COLD_HOW" = drop_caches ]; then
        echo 3 >/proc/sys/vm/drop_caches
    else
        "$B/tools/floor" --drop "$1" >/dev/null
    fi
    local resident
    # The articles are named by number; awk reads the whole list, so find never meets a closed pipe.
    resident=$(find "$1" -maxdepth 1 -type f -name '*7' | awk 'NR <= 200' |
        xargs fincore --bytes --noheadings --output RES | awk '{ s += $1 } END { print s + 0 }')
    if [ "$resident" != 0 ]; then
        echo "the cache was not emptied: $resident bytes of sampled articles still resident" >&2
        exit 1
    fi
    cat "${PROGRAMS[@]}" >/dev/null
}

run_once() {  # run_once KEY COLD: prints the wall time of one run of KEY's command in microseconds
    local key=$1 cold=$2 t0 t1 n=${1#*-}
    # The daily run starts from a saved number ten below the top.
    case $key in daily-*) cp "$B/daily-$n" "$SROOT/last-$n" ;; esac
    [ "$cold" = 0 ] || drop_cache "$B/spool-$n"
    t0=${EPOCHREALTIME/./}
    # shellcheck disable=SC2086
    case $key in
        notz-*) (unset TZ; exec ${CMD[$key]}) >"$OUT/stdout" 2>/dev/null || true ;;
        *) (exec ${CMD[$key]}) >"$OUT/stdout" 2>/dev/null || true ;;
    esac
    t1=${EPOCHREALTIME/./}
    echo $((t1 - t0))
}

median() {  # median FMT: the median of the figures on standard input, printed with FMT
    sort -g | awk -v fmt="$1" '{ v[NR] = $1 }
        END { if (NR == 0) { print "-"; exit } m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
              printf fmt "\n", m }'
}

# time_spool MODE N ROUNDS: times the commands of the N-article spool, writing MODE-KEY.us (one
# line per round), MODE-KEY.ms (the median) and MODE-KEY.min (the fastest run).
time_spool() {
    local mode=$1 n=$2 rounds=$3 cold=0 key r
    [ "$mode" = cold ] && cold=1
    echo "timing the $n-article spool, $mode: ${KEYS[*]}" >&2
    # A warm-up round fills the cache for the warm runs (and is not counted).
    [ $cold = 1 ] || for key in "${KEYS[@]}"; do run_once "$key" 0 >/dev/null; done
    for ((r = 1; r <= rounds; r++)); do
        local order=("${KEYS[@]}")
        if ((r % 2 == 0)); then
            order=()
            for ((i = ${#KEYS[@]} - 1; i >= 0; i--)); do order+=("${KEYS[i]}"); done
        fi
        for key in "${order[@]}"; do run_once "$key" $cold >>"$OUT/$mode-$key.us"; done
    done
    for key in "${KEYS[@]}"; do
        awk '{ print $1 / 1000 }' "$OUT/$mode-$key.us" | median %.1f >"$OUT/$mode-$key.ms"
        sort -n "$OUT/$mode-$key.us" | awk 'NR == 1 { printf "%.1f\n", $1 / 1000 }' >"$OUT/$mode-$key.min"
    done
}

# peak_rss N: the peak resident memory of each command, from one extra warm run.
peak_rss() {
    local n=$1 key
    for key in "${KEYS[@]}"; do
        case $key in daily-*) cp "$B/daily-$n" "$SROOT/last-$n" ;; esac
        # shellcheck disable=SC2086
        case $key in
            notz-*) (unset TZ; exec /usr/bin/time -o "$OUT/$key.rss" -f %M ${CMD[$key]}) ;;
            *) /usr/bin/time -o "$OUT/$key.rss" -f %M ${CMD[$key]} ;;
        esac >"$OUT/stdout" 2>/dev/null || true
        tail -n 1 "$OUT/$key.rss" >"$OUT/$key.kb"
    done
}

PROGRAMS=("$B/tools/floor" /usr/bin/grep)
[ -z "$ARTSIFT" ] || PROGRAMS+=("$ARTSIFT")
for p in "${PROGRAMS[@]}"; do ldd "$p"; done | awk '$(NF - 1) ~ /^\// { print $(NF - 1) } $1 ~ /^\/.*[^:]$/ { print $1 }' |
    sort -u >"$OUT/libraries"
while read -r lib; do PROGRAMS+=("$lib"); done <"$OUT/libraries"

for n in $SIZES; do
    dir=$(spool_dir "$n")
    [ -z "$ARTSIFT" ] || write_config "$n"
    if [[ " $MODES " == *" warm "* ]]; then
        KEYS=()
        add_cmd "floor-$n" "$B/tools/floor $dir"
        add_cmd "list-$n" "$B/tools/floor --list $dir"
        add_cmd "names-$n" "$B/tools/floor --names $dir"
        add_cmd "grep-$n" "grep -r -m1 -i ^archive-name: $dir"
        if [ -n "$ARTSIFT" ]; then
            add_cmd "full-$n" "$ARTSIFT $B/cfg-$n /nolast"
            add_cmd "daily-$n" "$ARTSIFT $B/cfg-$n"
            add_cmd "notz-$n" "$ARTSIFT $B/cfg-$n /nolast"
        fi
        time_spool warm "$n" "$RUNS"
        peak_rss "$n"
    fi
    if [[ " $MODES " == *" cold "* ]]; then
        KEYS=()
        add_cmd "floor-$n" "$B/tools/floor $dir"
        add_cmd "list-$n" "$B/tools/floor --list $dir"
        add_cmd "names-$n" "$B/tools/floor --names $dir"
        if [ -n "$ARTSIFT" ]; then
            add_cmd "full-$n" "$ARTSIFT $B/cfg-$n /nolast"
            add_cmd "daily-$n" "$ARTSIFT $B/cfg-$n"
        fi
        time_spool cold "$n" "$COLD_RUNS"
    fi
    [ -z "$ARTSIFT" ] || cp "$B/daily-$n" "$SROOT/last-$n"
done

# --- tables --------------------------------------------------------------------------------------
val() { cat "$OUT/$1" 2>/dev/null || echo -; }
per_entry() {  # per_entry A B N: (A - B) ms spread over N entries, in microseconds
    awk -v a="$(val "$1")" -v b="$(val "$2")" -v n="$3" \
        'BEGIN { if (a == "-" || b == "-") print "-"; else printf "%.2f\n", (a - b) * 1000 / n }'
}
ratio() {  # ratio A B: A / B to two places, or - when either is missing
    awk -v a="$(val "$1")" -v b="$(val "$2")" \
        'BEGIN { if (a == "-" || b == "-" || b + 0 == 0) print "-"; else printf "%.2f\n", a / b }'
}
round_ratio() {  # round_ratio A B: the median over the rounds of A's time / B's time in that round
    if [ ! -f "$OUT/$1.us" ] || [ ! -f "$OUT/$2.us" ]; then echo -; return; fi
    paste "$OUT/$1.us" "$OUT/$2.us" | awk '$2 > 0 { print $1 / $2 }' | median %.3f
}
row() {  # row LABEL CELL... (cells are already formatted)
    printf '%-44s' "$1"
    shift
    for c in "$@"; do printf '%10s' "$c"; done
    printf '\n'
}
cells() {  # cells FN ARGS-WITH-N: one cell per size, N substituted (a lone N becomes the size)
    local fn=$1 n
    shift
    for n in $SIZES; do "$fn" "${@//N/$n}"; done
}
header=()
for n in $SIZES; do header+=("$n"); done
growth() {  # growth MODE: the time at each size above 20000 over the time at 20000
    [[ " $SIZES " == *" 20000 "* ]] || return 0
    local m
    for m in $SIZES; do
        [ "$m" -gt 20000 ] || continue
        echo
        row "growth $m / 20000 (linear: $(awk -v m="$m" 'BEGIN { printf "%.2f", m / 20000 }'))" \
            "artsift" "floor" "daily" "list"
        row "medians" "$(ratio "$1-full-$m.ms" "$1-full-20000.ms")" "$(ratio "$1-floor-$m.ms" "$1-floor-20000.ms")" \
            "$(ratio "$1-daily-$m.ms" "$1-daily-20000.ms")" "$(ratio "$1-list-$m.ms" "$1-list-20000.ms")"
    done
}

echo
echo "artsift scan benchmark: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
if [[ " $MODES " == *" warm "* ]]; then
    echo
    echo "WARM: $RUNS rounds after one warm-up round, A B / B A order, TZ=UTC, SWITCHAR unset"
    echo
    row "median wall time, ms / articles" "${header[@]}"
    row "artsift /nolast (full scan)" $(cells val warm-full-N.ms)
    row "artsift daily (10 new articles)" $(cells val warm-daily-N.ms)
    row "floor (list, stat, open, read 4K)" $(cells val warm-floor-N.ms)
    row "listing floor (list, stat)" $(cells val warm-list-N.ms)
    row "names floor (list only)" $(cells val warm-names-N.ms)
    row "grep -r -m1 -i '^archive-name:'" $(cells val warm-grep-N.ms)
    row "artsift /nolast with TZ unset" $(cells val warm-notz-N.ms)
    echo
    row "median of the per-round ratios" "${header[@]}"
    row "artsift / floor (target <= 1.10)" $(cells round_ratio warm-full-N warm-floor-N)
    row "daily / listing floor (target <= 1.15)" $(cells round_ratio warm-daily-N warm-list-N)
    row "daily / names floor" $(cells round_ratio warm-daily-N warm-names-N)
    row "artsift / grep" $(cells round_ratio warm-full-N warm-grep-N)
    row "TZ unset / TZ=UTC" $(cells round_ratio warm-notz-N warm-full-N)
    row "the same from the fastest run of each:" "${header[@]}"
    row "  artsift / floor" $(cells ratio warm-full-N.min warm-floor-N.min)
    row "  daily / listing floor" $(cells ratio warm-daily-N.min warm-list-N.min)
    echo
    row "per entry, microseconds" "${header[@]}"
    row "artsift full scan minus floor" $(cells per_entry warm-full-N.ms warm-floor-N.ms N)
    row "daily minus listing floor" $(cells per_entry warm-daily-N.ms warm-list-N.ms N)
    growth warm
    echo
    row "peak resident memory, KB" "${header[@]}"
    row "artsift /nolast (target < 4096, flat)" $(cells val full-N.kb)
    row "artsift daily" $(cells val daily-N.kb)
    row "floor" $(cells val floor-N.kb)
    row "grep" $(cells val grep-N.kb)
fi
if [[ " $MODES " == *" cold "* ]]; then
    echo
    echo "COLD: $COLD_RUNS rounds, the cache emptied ($COLD_HOW) and checked with fincore before every run"
    echo
    row "median wall time, ms / articles" "${header[@]}"
    row "artsift /nolast (full scan)" $(cells val cold-full-N.ms)
    row "artsift daily (10 new articles)" $(cells val cold-daily-N.ms)
    row "floor (list, stat, open, read 4K)" $(cells val cold-floor-N.ms)
    row "listing floor (list, stat)" $(cells val cold-list-N.ms)
    row "names floor (list only)" $(cells val cold-names-N.ms)
    echo
    row "median of the per-round ratios" "${header[@]}"
    row "artsift / floor (target <= 0.25)" $(cells round_ratio cold-full-N cold-floor-N)
    row "daily / listing floor" $(cells round_ratio cold-daily-N cold-list-N)
    row "daily / names floor" $(cells round_ratio cold-daily-N cold-names-N)
    row "the same from the fastest run of each:" "${header[@]}"
    row "  artsift / floor" $(cells ratio cold-full-N.min cold-floor-N.min)
    row "  daily / listing floor" $(cells ratio cold-daily-N.min cold-list-N.min)
    growth cold
fi

# --- instructions per article --------------------------------------------------------------------
if [ "$CALLGRIND" = 1 ] && [ -n "$ARTSIFT" ] && command -v valgrind >/dev/null; then
    n=${SIZES%% *}
    echo
    echo "instructions per article, warm, $n-article spool (valgrind --tool=callgrind --separate-threads=yes)"
    # Under valgrind every article is slow, so artsift's read-ahead helpers start; the main thread
    # is what a warm run executes.
    ir_per() {  # ir_per LABEL CMD...
        local label=$1
        shift
        valgrind --tool=callgrind --separate-threads=yes --callgrind-out-file="$OUT/callgrind-$label" "$@" \
            >/dev/null 2>"$OUT/callgrind-$label.log" || true
        local main all
        main=$(awk '/^summary:/ { print $2 }' "$OUT/callgrind-$label-01")
        all=$(awk '/Collected :/ { print $NF }' "$OUT/callgrind-$label.log")
        awk -v n="$n" -v label="$label" -v main="$main" -v all="$all" \
            'BEGIN { printf "%-10s main thread %10.0f per article, all threads %10.0f\n", label, main / n, all / n }'
    }
    ir_per floor "$B/tools/floor" "$(spool_dir "$n")"
    ir_per artsift "$ARTSIFT" "$B/cfg-$n" /nolast
fi

# --- system calls per article --------------------------------------------------------------------
if [ "$STRACE" = 1 ] && command -v strace >/dev/null; then
    n=20000
    [[ " $SIZES " == *" $n "* ]] || n=${SIZES%% *}
    dir=$(spool_dir "$n")
    echo
    echo "system calls per article, full scan of the $n-article spool (strace -c; -f: every thread)"
    # Under strace every call is slow, so artsift's read-ahead helpers start; without -f only the
    # main thread is counted, which is what a warm run makes.
    strace_per() {  # strace_per LABEL [-f] CMD...
        local label=$1 follow=()
        shift
        if [ "$1" = -f ]; then follow=(-f); shift; fi
        strace -c "${follow[@]}" -o "$OUT/strace-$label" "$@" >/dev/null 2>&1 || true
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
        strace_per "artsift -f" -f "$ARTSIFT" "$B/cfg-$n" /nolast
    fi
fi
