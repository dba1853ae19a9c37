#!/usr/bin/env bash
# The DOS build of artsift, proven inside DOSBox.
#
# Builds artsift.com and the test's helper programs (errexec.com, which sends handle 2 to a
# file, runs a program and writes its exit code to a file, since DOSBox's shell cannot redirect
# handle 2, and can run it in a free block of a set size below a block of its own that it checks
# afterwards; fakepack.com, the packer's test double), then runs every case of cases.txt, the
# heap probes and the batch files artsift wrote in ONE headless DOSBox start, and compares each
# case with what the POSIX build gives on a copy of the same tree.
#
# Everything goes into the build folder (default build-dos/ at the top of the work tree, or
# $ARTSIFT_DOS_BUILD). The POSIX build in build/ is used when it is there, else one is made in
# the build folder.
#
#   tests/dos/run.sh
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${ARTSIFT_DOS_BUILD:-$root/build-dos}
jobs=$(nproc 2>/dev/null || echo 2)
start_time=$SECONDS

say() { printf '== %s\n' "$*"; }
fail() { printf 'tests/dos/run.sh: %s\n' "$*" >&2; exit 1; }

# --- What the build and the run need ---------------------------------------------------------------

packages=(dosbox clang lld llvm cmake make)
bash "$root/scripts/setup.sh" --no-recommends "${packages[@]}"

say "building artsift.com and the helpers"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/dos-com.cmake" >/dev/null
cmake --build "$build" -j "$jobs" >"$build/build.log" 2>&1 || { cat "$build/build.log"; fail "DOS build failed"; }
com_size=$(stat -c %s "$build/artsift.com")

posix_build=$root/build
if [[ ! -f $posix_build/CMakeCache.txt ]]; then
    posix_build=$build/posix
    cmake -S "$root" -B "$posix_build" -DARTSIFT_TESTS=OFF >/dev/null
fi
cmake --build "$posix_build" -j "$jobs" --target artsift >"$build/posix-build.log" 2>&1 ||
    { cat "$build/posix-build.log"; fail "POSIX build failed"; }
posix_artsift=$posix_build/artsift
c++ -std=c++17 -Wall -Wextra -Werror -I "$root/src" "$here/dirprobe.cpp" "$posix_build/libartsift_core.a" \
    -o "$build/dirprobe-posix"

# --- The spools ----------------------------------------------------------------------------------
# Each make_* function writes a tree as the POSIX build sees it from its working directory:
# artsift.cfg beside the folder c: that stands for drive C:. The DOS copy has the contents of c:
# at its root, beside artsift.cfg.

fixture=$root/tests/fixtures/worked

make_worked() {
    cp "$fixture/artsift.cfg" "$1/"
    cp -r "$fixture/c:" "$1/"
    mkdir -p "$1/c:/waffle/artsift"
    cp "$fixture/lastfind" "$1/c:/waffle/artsift/lastfind"
}

make_road() {
    mkdir -p "$1/c:/news/news/answers" "$1/c:/waffle/artsift"
    printf '1233\r\n' >"$1/c:/waffle/artsift/lastfind"
    printf 'Archive-name: unix-faq/faq/part1\n' >"$1/c:/news/news/answers/1233"
    printf 'Subject: Unix FAQ\nArchive-name: unix-faq/faq/part1\n\nbody\n' >"$1/c:/news/news/answers/1234"
    printf "/file='c:/files/unix.zip' /archive='unix-faq/faq/part1' /name=unix1.faq\n" >"$1/artsift.cfg"
}

# A spool of articles for the 100-row configurations: every tenth row's archive is posted.
make_rows_spool() {
    mkdir -p "$1/c:/spool/answers" "$1/c:/waffle/artsift"
    printf '100\r\n' >"$1/c:/waffle/artsift/lastfind"
    local i
    for ((i = 1; i <= 100; i += 10)); do
        printf 'Subject: part %d\r\nArchive-name: comp.answers/faq-number-%03d/part1\r\n\r\nText %d.\r\n' \
            "$i" "$i" "$i" >"$1/c:/spool/answers/$((1000 + i))"
    done
    printf 'Archive-name: nobody/wants/this\r\n' >"$1/c:/spool/answers/1200"
}

# One row of ordinary length: archive name, file and name of 20 to 40 characters.
ordinary_row() {
    printf "/file='c:/files/archive-number-%03d.zip' /archive='comp.answers/faq-number-%03d/part1' /name=faq-number-%03d-copy.txt\n" \
        "$1" "$1" "$1"
}

# 100 rows of ordinary length, a line of 24 switches and a line of 511 bytes.
make_rows100() {
    make_rows_spool "$1"
    {
        printf "/dir='c:/spool/answers/' /temp='c:/tmp/'\n"
        local i line
        for ((i = 1; i <= 100; ++i)); do ordinary_row "$i"; done
        printf '/nolast=0 /norun=0'
        for ((i = 3; i <= 24; ++i)); do printf ' /s%d' "$i"; done
        printf '\n'
        line="/packer='pkzip -mex' # a line of 511 bytes "
        while ((${#line} < 511)); do line+=x; done
        printf '%s\n' "$line"
    } >"$1/artsift.cfg"
}

# 100 rows whose archive names are too long for all of them to fit the segment.
make_rowsbig() {
    make_rows_spool "$1"
    local i long
    long=$(printf 'y%.0s' {1..400})
    {
        printf "/dir='c:/spool/answers/' /temp='c:/tmp/'\n"
        for ((i = 1; i <= 100; ++i)); do
            printf "/file='c:/files/a%03d.zip' /archive='comp.answers/%s/%03d' /name=f%03d.txt\n" "$i" "$long" "$i" "$i"
        done
    } >"$1/artsift.cfg"
}

# The heap probe: the 100 ordinary rows, then `$2` lines that each keep a string of 500 bytes in
# the string pool, four to a block of the pool.
make_probe() {
    make_rows100 "$1"
    local i long
    long=$(printf 'z%.0s' {1..500})
    for ((i = 0; i < $2; ++i)); do printf "/file='%s'\n" "$long"; done >>"$1/artsift.cfg"
}

# A spool with article 12345678, the longest DOS name (read with /numbers=32), and two rows: the
# second one's packer line, `d:\fakepack.com` and the archive file padded to `$2` characters,
# holds 32 characters more than it; `$3` is the temp prefix, `$4` the spool directory if not the
# usual one.
LONG_ARCHIVE=comp.answers/long-line
make_long() {
    mkdir -p "$1/c:/spool/answers" "$1/c:/waffle/artsift"
    printf '12345677\r\n' >"$1/c:/waffle/artsift/lastfind"
    printf 'Archive-name: %s\r\n\r\nText.\r\n' "$LONG_ARCHIVE" >"$1/c:/spool/answers/12345678"
    local file=c:/files/
    while ((${#file} < $2 - 4)); do file+=x; done
    {
        printf "/dir='%s' /temp='%s' /numbers=32 /packer='%s'\n" "${4:-c:/spool/answers/}" "$3" 'd:\fakepack.com'
        printf "/file='c:/files/unix.zip' /archive='unix-faq/faq/part1' /name=unix1.faq\n"
        printf "/file='%s.zip' /archive='%s' /name=long.faq\n" "$file" "$LONG_ARCHIVE"
    } >"$1/artsift.cfg"
}
make_long127() { make_long "$1" 95 c:/tmp/; }
make_long128() { make_long "$1" 96 c:/tmp/; }
# Every row's copy line passes 127 characters with a spool directory of 53 and a temp prefix of
# 65, the longest each may be.
make_longtemp() { make_long "$1" 20 "c:/tmp/$(printf 't%.0s' {1..58})" "c:/spool/$(printf 's%.0s' {1..43})/"; }

# The setups are given the folder that stands for drive C: in a tree.
setup_second() { printf '1237\r\n' >"$1/waffle/artsift/lastfind"; }
setup_temp() { mkdir -p "$1/tmp"; }
# A directory with a number for a name where the spool lacks that article: the scan looks the
# number up by name, and a directory is passed over silently, as on the POSIX host.
setup_numdir() { mkdir -p "$1/spool/answers/1235"; }
# DOSBox has no read-only attribute and root may write any file, so for root the file is made
# immutable. Another user gets the file without write permission, which stops DOSBox; the POSIX
# build writes a new file beside it and renames that over it, which a plain user cannot forbid
# without taking away the folder the lock file goes to as well, so in the POSIX tree a directory
# stands where the new file would go. Either way writing the file fails on both hosts, as on a
# read-only DOS file, with the same message.
setup_readonly() {
    if [[ $(id -u) == 0 ]]; then
        chattr +i "$1/waffle/artsift/lastfind"
    else
        chmod a-w "$1/waffle/artsift/lastfind"
        [[ $1 != */c: ]] || mkdir "$1/waffle/artsift/lastfind.new"
    fi
}

# --- The scratch folder and the DOSBox batch file --------------------------------------------------

scratch=$build/dosbox-run
cleanup() {
    [[ -n ${dosbox_pid:-} ]] && kill "$dosbox_pid" 2>/dev/null || true
    chattr -R -i "$scratch" 2>/dev/null || true
    chmod -R u+w "$scratch" 2>/dev/null || true
}
trap cleanup EXIT
cleanup
rm -rf "$scratch"
mkdir -p "$scratch/d/r" "$scratch/dos" "$scratch/posix" "$scratch/home"
cp "$build/artsift.com" "$build/errexec.com" "$build/fakepack.com" "$scratch/d/"
go=$scratch/d/go.bat
printf '@echo off\r\n' >"$go"

# The DOS tree of a case from its POSIX tree.
dos_tree() {
    mkdir -p "$2"
    cp -r "$1/." "$2/"
    if [[ -d $2/c: ]]; then
        cp -r "$2/c:/." "$2/"
        rm -rf "$2/c:"
    fi
}

# Adds the lines that run artsift in the tree `$2` with SWITCHAR `$3` and the command tail `$4`,
# results named `$1` on D:. The tail goes to errexec in a file, as the shell would pass it, and
# with it the size in paragraphs `$5` of the free block to run artsift in, when one is given.
add_run() {
    ((${#4} < 126)) || fail "case $1: a command tail of ${#4} bytes does not fit DOS's 126"
    printf 'd:\\artsift.com\r\n%s\r\n%s' "${4:+ $4}" "${5:+$5$'\r\n'}" >"$scratch/d/r/$1.cmd"
    {
        printf 'mount -u c >nul\r\nmount c "%s" >nul\r\nc:\r\ncd \\\r\n' "$2"
        [[ $3 != - ]] && printf 'set SWITCHAR=%s\r\n' "$3"
        printf 'd:\\errexec.com d:\\r\\%s >d:\\r\\%s.out\r\n' "$1" "$1"
        printf 'set SWITCHAR=\r\n'
    } >>"$go"
}

declare -a ids spools setups switchars thens tails
# The paragraphs of the free block that a case of kind short=N or room=N runs in, or nothing.
block_of() { [[ $1 == short=* || $1 == room=* ]] && printf %s "${1#*=}" || true; }
trim() { local t=${1#"${1%%[! ]*}"}; printf %s "${t%"${t##*[! ]}"}"; }
while IFS='|' read -r id spool setup switchar then tail; do
    [[ $id == \#* ]] && continue
    id=$(trim "$id")
    [[ -z $id ]] && continue
    spool=$(trim "$spool"); setup=$(trim "$setup"); switchar=$(trim "$switchar"); then=$(trim "$then")
    tail=$(trim "$tail")
    ids+=("$id"); spools+=("$spool"); setups+=("$setup"); switchars+=("$switchar"); thens+=("$then"); tails+=("$tail")
    p=$scratch/posix/$id
    mkdir -p "$p"
    "make_$spool" "$p"
    dos_tree "$p" "$scratch/dos/$id"
    if [[ $setup != - ]]; then
        "setup_$setup" "$p/c:"
        "setup_$setup" "$scratch/dos/$id"
    fi
    add_run "$id" "$scratch/dos/$id" "$switchar" "$tail" "$(block_of "$then")"
    [[ $then == batch || $then == commit* ]] && printf 'c:\r\ncall c:\\faqbatch.bat >nul\r\n' >>"$go"
done < <(sed 's/\r$//' "$here/cases.txt")

# The directory probe's tree: 8.3 names that the patterns of dirprobe.cpp tell apart, a name of
# mixed case, a name that is all extension, nested directories, and host names without an 8.3
# form. (A time before 1980 is left out: DOSBox packs its year into the date word without a
# check, as 2107 for 1979.)
make_probe_tree() {
    mkdir -p "$1/sub/sub2"
    local f
    for f in 1234 12 123 12345 ab abc abcd readme.txt read.t x x.y Mixed.Txt a.c axb.c 12345678.123 \
        longfilename.text two.dots.txt .profile .abc; do
        printf '%s\n' "$f" >"$1/$f"
    done
    printf 'i\n' >"$1/sub/inner1"
    printf 'jj\n' >"$1/sub/inner2.dat"
    printf 'd\n' >"$1/sub/sub2/deep"
    touch -d '2024-07-01 12:34:56' "$1/1234"
    touch -d '1980-01-01 00:00:00' "$1/12"
    touch -d '2107-12-31 23:59:58' "$1/ab"
}
make_probe_tree "$scratch/probe/c"
printf 'mount -u c >nul\r\nmount c "%s" >nul\r\nc:\r\ncd \\\r\nd:\\dirprobe.com >d:\\r\\probe.out\r\n' \
    "$scratch/probe/c" >>"$go"
cp "$build/dirprobe.com" "$scratch/d/"

probes=(0 1 2 3 4 5 6 7 8 9 10 11 12)
for j in "${probes[@]}"; do
    id=p$j
    mkdir -p "$scratch/posix/$id"
    make_probe "$scratch/posix/$id" $((4 * j))
    dos_tree "$scratch/posix/$id" "$scratch/dos/$id"
    add_run "$id" "$scratch/dos/$id" - artsift.cfg
done
printf 'd:\r\n' >>"$go"

cat >"$scratch/dosbox.conf" <<EOF
[sdl]
output=surface
[mixer]
nosound=true
[cpu]
cycles=max
[autoexec]
mount d "$scratch/d"
d:
call d:\\go.bat
exit
EOF

# --- One DOSBox start -----------------------------------------------------------------------------

say "running ${#ids[@]} cases and ${#probes[@]} heap probes in DOSBox"
dosbox_start=$SECONDS
TZ=UTC HOME=$scratch/home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    timeout -k 5 300 dosbox -conf "$scratch/dosbox.conf" -exit >"$scratch/dosbox.log" 2>&1 &
dosbox_pid=$!
set +e
wait "$dosbox_pid"
dosbox_status=$?
set -e
# timeout has ended DOSBox, or DOSBox itself: nothing of it may be left.
kill -0 "$dosbox_pid" 2>/dev/null && fail "a DOSBox process was left behind"
dosbox_pid=
dosbox_time=$((SECONDS - dosbox_start))
((dosbox_status == 0)) || { tail -20 "$scratch/dosbox.log" >&2; fail "DOSBox ended with status $dosbox_status"; }

# --- The comparisons ------------------------------------------------------------------------------

# Each case counts once, however many of its checks fail; the heap probes count as one case.
declare -A failed_cases=()
report_fail() { printf 'FAIL case %s: %s\n' "$1" "$2" >&2; failed_cases[$1]=1; }

# The file DOS wrote on D:, whatever the case of its name.
dos_result() { find "$scratch/d/r" -maxdepth 1 -iname "$1" | head -1; }
# Text as DOS wrote it with CR LF line ends, as the POSIX build writes it to a terminal.
unix_text() { [[ -n $1 && -f $1 ]] && sed 's/\r$//' "$1" || true; }

# Every file of a tree, one line each: path in lower case (c:/ dropped), tab, checksum. The run
# lock beside the last file is left out: DOS runs one program at a time and has none.
tree_listing() {
    (cd "$1" && find . -type f ! -ipath './tmp/*' ! -iname fakepack.log ! -name '*.lock' -printf '%P\n' | while read -r f; do
        printf '%s\t%s\n' "$(printf %s "$f" | sed 's|^c:/||' | tr 'A-Z' 'a-z')" "$(md5sum <"$f" | cut -d' ' -f1)"
    done | sort)
}

banner='artsift 1.0 Apr  5 1993 - picks wanted FAQ postings out of a news spool'

# Splits a command tail into `args` as the DOS program's start-up code does (the tails of the
# table hold no backslash before a double quote): blanks and tabs separate, a double quote opens
# or closes a stretch in which they do not and is dropped.
dos_split() {
    args=()
    local word='' have=0 quoted=0 c k
    for ((k = 0; k < ${#1}; ++k)); do
        c=${1:k:1}
        if [[ $c == '"' ]]; then
            quoted=$((1 - quoted)); have=1
        elif [[ $quoted == 0 && ($c == ' ' || $c == $'\t') ]]; then
            ((have)) && args+=("$word")
            word=''; have=0
        else
            word+=$c; have=1
        fi
    done
    ((have)) && args+=("$word")
    return 0
}

for i in "${!ids[@]}"; do
    id=${ids[$i]}
    p=$scratch/posix/$id
    d=$scratch/dos/$id
    dos_out=$(unix_text "$(dos_result "$id.out")")
    dos_err=$(unix_text "$(dos_result "$id.err")")
    dos_status=$(unix_text "$(dos_result "$id.st")")
    if [[ ${thens[$i]} == heapstop ]]; then
        expected_err=$(printf '%s\nAssertion failed: allocated=malloc(ALLOCATE), file mkstring.cpp, line ' "$banner")
        [[ $dos_status == 3 ]] || { report_fail "$id" "status $dos_status, not the heap stop's 3"; }
        [[ $dos_err == "$expected_err"* && $dos_err == *$'\n\nabnormal program termination' ]] ||
            { report_fail "$id" "messages: $dos_err"; }
        [[ -z $dos_out ]] || { report_fail "$id" "a report: $dos_out"; }
        [[ $(tree_listing "$d") == "$(tree_listing "$p")" ]] || { report_fail "$id" "files changed"; }
        continue
    fi
    if [[ -n $(block_of "${thens[$i]}") ]]; then
        # The block above artsift's, and its header, are as errexec left them.
        mem=$(unix_text "$(dos_result "$id.mem")")
        [[ $mem == kept ]] || { report_fail "$id" "the block above artsift's was ${mem:-not looked at}"; }
    fi
    if [[ ${thens[$i]} == refuse=* ]]; then
        # refuse=LINE:LENGTH, the line of a row too long for DOS, refused before any file is touched.
        IFS=: read -r line_no length <<<"${thens[$i]#refuse=}"
        expected_err=$(printf '%s\nartsift: "artsift.cfg" line %s: a batch line of up to %s characters, more than the 127 that DOS runs' \
            "$banner" "$line_no" "$length")
        [[ $dos_status == 1 ]] || { report_fail "$id" "status $dos_status, not 1, for a line too long"; }
        [[ $dos_err == "$expected_err" ]] || { report_fail "$id" "messages: $dos_err"; }
        [[ -z $dos_out ]] || { report_fail "$id" "a report: $dos_out"; }
        [[ $(tree_listing "$d") == "$(tree_listing "$p")" ]] || { report_fail "$id" "files changed"; }
        continue
    fi
    if [[ ${thens[$i]} == nonet ]]; then
        # The DOS program has no network: a line with /server is refused, named, before any file is touched.
        expected_err=$(printf '%s\nartsift: command line: /server: this program has no network on this host' "$banner")
        [[ $dos_status == 1 ]] || { report_fail "$id" "status $dos_status, not 1, for /server"; }
        [[ $dos_err == "$expected_err" ]] || { report_fail "$id" "messages: $dos_err"; }
        [[ -z $dos_out ]] || { report_fail "$id" "a report: $dos_out"; }
        [[ $(tree_listing "$d") == "$(tree_listing "$p")" ]] || { report_fail "$id" "files changed"; }
        continue
    fi
    if [[ ${thens[$i]} == short=* ]]; then
        [[ $dos_status == 3 ]] || { report_fail "$id" "status $dos_status, not 3, in a short block"; }
        [[ $dos_err == 'artsift: not enough memory: the program needs a block of 64 KB' ]] ||
            { report_fail "$id" "messages: $dos_err"; }
        [[ -z $dos_out ]] || { report_fail "$id" "a report: $dos_out"; }
        [[ $(tree_listing "$d") == "$(tree_listing "$p")" ]] || { report_fail "$id" "files changed"; }
        continue
    fi
    dos_split "${tails[$i]}"
    set +e
    if [[ ${switchars[$i]} != - ]]; then
        (cd "$p" && SWITCHAR=${switchars[$i]} "$posix_artsift" "${args[@]}" >"$p.out" 2>"$p.err")
    else
        (cd "$p" && env -u SWITCHAR "$posix_artsift" "${args[@]}" >"$p.out" 2>"$p.err")
    fi
    posix_status=$?
    set -e
    [[ $dos_status == "$posix_status" ]] || { report_fail "$id" "status $dos_status on DOS, $posix_status on POSIX"; }
    [[ $dos_err == "$(cat "$p.err")" ]] ||
        { report_fail "$id" "messages differ"$'\n'"--- DOS"$'\n'"$dos_err"$'\n'"--- POSIX"$'\n'"$(cat "$p.err")"; }
    [[ $(sort <<<"$dos_out") == "$(sort "$p.out")" ]] ||
        { report_fail "$id" "report differs"$'\n'"--- DOS"$'\n'"$dos_out"$'\n'"--- POSIX"$'\n'"$(cat "$p.out")"; }
    dos_files=$(tree_listing "$d")
    posix_files=$(tree_listing "$p")
    if [[ ${thens[$i]} == commit* ]]; then
        # With /commit=batch the batch files differ by the save (DOS writes the last file in place,
        # the POSIX build's batch file replaces it whole); the last file is the batch file's to save.
        dos_batch=$(find "$d" -maxdepth 1 -iname faqbatch.bat | head -1)
        posix_batch=$(find "$p" -ipath "$p/c:/faqbatch.bat" | head -1)
        save=$(sed -n 's/^>c:\\waffle\\artsift\\lastfind echo \([0-9]*\)\r$/\1/p' "$dos_batch")
        [[ -n $save && $(tail -n 3 "$dos_batch") == ">c:\\waffle\\artsift\\lastfind echo $save"$'\r\n:notsaved\r\nset ARTSIFT_OK=\r' ]] ||
            { report_fail "$id" "the DOS batch file does not end with the save in place"$'\n'"$(cat "$dos_batch")"; }
        grep -q "^>c:\\\\waffle\\\\artsift\\\\lastfind.new echo $save"$'\r'"\$" "$posix_batch" ||
            { report_fail "$id" "the POSIX build saves another number than $save"; }
        [[ $(sed '/^>/,$d' "$dos_batch") == "$(sed '/^>/,$d' "$posix_batch")" ]] ||
            { report_fail "$id" "the rows of the batch files differ"; }
        # Every row ran its packer, a failed row before it or not.
        rows=$(grep -c '^if not exist .* goto failed' "$dos_batch" || true)
        log=$(find "$d" -maxdepth 1 -iname fakepack.log | head -1)
        [[ $rows -gt 1 && -n $log && $(unix_text "$log" | wc -l) == "$rows" ]] ||
            { report_fail "$id" "not every one of the $rows rows ran its packer"; }
        last=$(find "$d" -ipath "$d/waffle/artsift/lastfind" | head -1)
        if [[ ${thens[$i]} == commit ]]; then
            [[ $(od -c <"$last") == "$(printf '%s\r\n' "$save" | od -c)" ]] ||
                { report_fail "$id" "the batch file saved $(od -c <"$last"), not $save"; }
        else
            cmp -s "$last" "$p/c:/waffle/artsift/lastfind" ||
                { report_fail "$id" "a batch file whose packer failed moved the number"; }
        fi
        dos_files=$(grep -v -e '^faqbatch.bat' -e '^waffle/artsift/lastfind' <<<"$dos_files")
        posix_files=$(grep -v -e '^faqbatch.bat' -e '^waffle/artsift/lastfind' <<<"$posix_files")
    fi
    [[ $dos_files == "$posix_files" ]] ||
        { report_fail "$id" "files differ"$'\n'"$(diff <(echo "$dos_files") <(echo "$posix_files") | sed 's/^</DOS  /; s/^>/POSIX/')"; }
    if [[ ${thens[$i]} == batch ]]; then
        # The copy lines copied each article byte for byte, the packer lines ran the test double.
        batch=$(find "$d" -maxdepth 1 -iname faqbatch.bat | head -1)
        [[ -n $batch ]] || { report_fail "$id" "no batch file to run"; }
        copies=0
        while read -r word from to; do
            [[ $word == copy ]] || continue
            from=$(printf %s "$from" | sed 's|^c:\\||; s|\\|/|g')
            to=$(printf %s "$to" | sed 's|^c:\\||; s|\\|/|g')
            [[ $to == */ ]] && to+=${from##*/}
            copy=$(find "$d" -ipath "$d/$to" | head -1)
            if [[ -z $copy ]] || ! cmp -s "$d/$from" "$copy"; then
                report_fail "$id" "the batch file's copy of $from to $to is missing or differs"
            fi
            copies=$((copies + 1))
        done < <(sed 's/\r$//' "$batch")
        expected_log=$(sed 's/\r$//' "$batch" | grep -v '^copy ' | sed 's/^[^ ]*//')
        log=$(find "$d" -maxdepth 1 -iname fakepack.log | head -1)
        [[ $(unix_text "$log") == "$expected_log" ]] ||
            { report_fail "$id" "packer arguments"$'\n'"--- got"$'\n'"$(unix_text "$log")"$'\n'"--- expected"$'\n'"$expected_log"; }
        ((copies > 0)) || { report_fail "$id" "the batch file copied nothing"; }
    fi
done

# The directory probe: the same entries for every search on both hosts, but for DOSBox's own
# short names (NAME~1.EXT) of host names that have no 8.3 form, which the POSIX body leaves out.
(cd "$scratch/probe/c" && TZ=UTC "$build/dirprobe-posix" >"$scratch/probe.posix")
unix_text "$(dos_result probe.out)" >"$scratch/probe.dos"
short_names=$(grep -c '~' "$scratch/probe.dos" || true)
if diff <(grep -v '~' "$scratch/probe.dos" | grep -v ' result=' | sort) <(grep -v ' result=' "$scratch/probe.posix" | sort) \
    >"$scratch/probe.diff"; then
    :
else
    report_fail probe "the directory searches differ (DOS <, POSIX >)"$'\n'"$(cat "$scratch/probe.diff")"
fi
grep -q '^\[\*\.\* 16\]   sub/sub2 ' "$scratch/probe.dos" || report_fail probe "no nested search ran on DOS"
if [[ $(grep -v '~' "$scratch/probe.dos" | grep -v ' result=') == "$(grep -v ' result=' "$scratch/probe.posix")" ]]; then
    order="the same order as on the POSIX host"
else
    order="an order of their own (the reports are compared as sets)"
fi

# The heap probes: the most blocks of the string pool that still fit after the 100 rows.
fits=-1
for j in "${probes[@]}"; do
    st=$(unix_text "$(dos_result "p$j.st")")
    if [[ $st == 0 || $st == 1 ]]; then
        ((j == fits + 1)) && fits=$j
    elif [[ $st != 3 ]]; then
        report_fail heap "probe p$j ended with status '$st'"
    fi
done
((fits >= 0)) || report_fail heap "the 100-row configuration does not run to its end"
((fits < ${probes[-1]})) || report_fail heap "the heap probe p${probes[-1]} never reached the heap stop"

echo
say "artsift.com: $com_size bytes"
say "free heap at the 100-row configuration: $fits more blocks of the string pool ($((fits * 2052)) bytes and up to 2 KB more)"
say "directory probe: $(grep -c ' result=' "$scratch/probe.dos") searches alike; DOSBox gave $short_names entries under short names of its own, entries in $order"
say "DOSBox ran ${#ids[@]} cases and ${#probes[@]} probes in $dosbox_time s; the DOS suite took $((SECONDS - start_time)) s"
cases=$((${#ids[@]} + 2))
failed=${#failed_cases[@]}
echo "dos: $((cases - failed)) of $cases cases passed, $failed failed (the directory probe and the heap probes count as one each)"
((failed == 0))
