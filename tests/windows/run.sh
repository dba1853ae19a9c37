#!/usr/bin/env bash
# The Windows build of artsift, proven under Wine.
#
# Cross-builds artsift.exe and the unit-test executable for 64-bit Windows with mingw-w64 (the
# win32 bodies of src/platform), runs the unit tests under Wine, and then one whole run as a
# Windows host would do it: a spool on drive C:, a configuration with c:/ paths, artsift.exe and
# its exit status, the batch file run by Wine's cmd with a real Windows zip as the packer, and the
# archives opened with Linux unzip and compared with the articles byte for byte. A second run
# finds nothing new and ends with status 1. Last, a run over NNTP against a scripted server
# (nntp_server.py) writes the fetched article with the host's CR LF line ends.
#
# Everything goes into the build folder (default build-win/ at the top of the work tree, or
# $ARTSIFT_WIN_BUILD): GoogleTest and zip built for Windows, the cross build, and a private Wine
# prefix, so that nothing is written into the home directory.
#
#   tests/windows/run.sh
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${ARTSIFT_WIN_BUILD:-$root/build-win}
jobs=$(nproc 2>/dev/null || echo 2)

say() { printf '== %s\n' "$*"; }
fail() { printf 'tests/windows/run.sh: %s\n' "$*" >&2; exit 1; }

# --- What the build needs ---------------------------------------------------------------------

packages=(g++-mingw-w64-x86-64-posix wine wine64 zip unzip cmake make googletest)
bash "$root/scripts/setup.sh" --no-recommends "${packages[@]}"

toolchain=$root/cmake/mingw-w64-x86_64.cmake
mkdir -p "$build"

# Only 64-bit Windows programs: a 32-bit one under a 64-bit Wine "succeeds" without running.
check_pe64() {
    x86_64-w64-mingw32-objdump -f "$1" | grep -q 'file format pei-x86-64' || fail "$1 is no x86-64 Windows program"
}

# --- The private Wine prefix --------------------------------------------------------------------

export WINEPREFIX=$build/wine
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
export TZ=UTC
unset SWITCHAR DISPLAY WAYLAND_DISPLAY
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

if [[ ! -f $WINEPREFIX/system.reg ]]; then
    say "making the Wine prefix $WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
    [[ -d $WINEPREFIX/drive_c/windows ]] || fail "wineboot made no prefix in $WINEPREFIX"
fi
# Wine shows a host file whose name begins with a dot as hidden unless told otherwise; on the
# POSIX host such a file is an ordinary one, and the unit tests share their cases.
wine reg add 'HKCU\Software\Wine' /v ShowDotFiles /d Y /f >/dev/null 2>&1
# A short temporary directory: the unit tests build their spools there, and a scan record's path
# holds 65 bytes. (TMPDIR would be read by wineserver itself, which needs a host path in it.)
wine reg add 'HKCU\Environment' /v TEMP /d 'C:\temp' /f >/dev/null 2>&1
wine reg add 'HKCU\Environment' /v TMP /d 'C:\temp' /f >/dev/null 2>&1
wineserver -w
drive_c=$WINEPREFIX/drive_c
mkdir -p "$drive_c/temp"

# --- GoogleTest for Windows -------------------------------------------------------------------
# Debian packages GoogleTest's source (/usr/src/googletest) but no mingw build of it.

gtest=$build/googletest
if [[ ! -f $gtest/lib/cmake/GTest/GTestConfig.cmake ]]; then
    say "building GoogleTest for Windows"
    cmake -S /usr/src/googletest -B "$build/googletest-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$gtest" >/dev/null
    cmake --build "$build/googletest-build" -j "$jobs" >/dev/null
    cmake --install "$build/googletest-build" >/dev/null
fi

# --- A real zip for Windows ---------------------------------------------------------------------
# The batch file's packer line must run a Windows program that cmd waits for and whose exit
# status becomes the error level. Wine starts a Linux program from a batch line detached, so a
# helper that hands the work to /usr/bin/zip would need a hand-made way of waiting for it and of
# passing its status back, resting on how Wine launches host programs. Info-ZIP zip 3.0 itself,
# built for Win64 from the upstream tarball in Debian's source package, is an ordinary console
# program and needs nothing from Wine beyond what artsift.exe needs. Its tarball is the same for
# every Debian revision of zip 3.0 and is checked against its SHA-256, so the build does not
# depend on which revision the archive serves; the Debian packaging itself is not used.

zip_orig=zip_3.0.orig.tar.gz
zip_sha256=f0e8bb1f9b7eb0b01285495a2699df3a4b766784c1765a8f1aeedf63c0806369
zip_exe=$build/zip/zip.exe
if [[ ! -f $zip_exe ]]; then
    src=$build/zip-src
    mkdir -p "$src"
    if ! echo "$zip_sha256  $src/$zip_orig" | sha256sum -c --status 2>/dev/null; then
        say "fetching the source of zip 3.0"
        # A private apt configuration with deb-src entries for the system's own Debian mirrors:
        # the machine's sources and package lists are left as they are.
        codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
        apt_dir=$build/apt
        mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
        apt-get indextargets --format '$(REPO_URI)' "Created-By: Packages" "Release: $codename" \
            "Component: main" | sort -u |
            sed "s|^|deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] |; s|\$| $codename main|" \
                >"$apt_dir/sources.list"
        [[ -s $apt_dir/sources.list ]] || fail "no Debian mirror for $codename main among the apt sources"
        apt_private=(-o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=/nonexistent
            -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" -o APT::Sandbox::User=root)
        apt-get "${apt_private[@]}" -q update >/dev/null
        # Only the upstream tarball is needed: a missing Debian part does not matter.
        (cd "$src" && apt-get "${apt_private[@]}" -q source --only-source --download-only zip >/dev/null 2>&1) || true
        echo "$zip_sha256  $src/$zip_orig" | sha256sum -c --status ||
            fail "$zip_orig missing or not the expected zip 3.0 source"
    fi
    say "building zip 3.0 for Windows"
    rm -rf "$src/zip30"
    tar -xzf "$src/$zip_orig" -C "$src"
    mkdir -p "$build/zip"
    # NO_ASM: the assembler parts are 32-bit. windows.h goes first, because zip.h defines CR,
    # which is also a field name in mingw's winnt.h. Compiled as its authors wrote it (-w).
    (cd "$src/zip30" && x86_64-w64-mingw32-gcc-posix -O2 -w -DWIN32 -DFORCE_WIN32_OVER_UNIX -DNO_ASM \
        -include windows.h -I. -static -s -o "$zip_exe" \
        zip.c crypt.c ttyio.c zipfile.c zipup.c fileio.c util.c crc32.c globals.c deflate.c trees.c \
        win32/win32.c win32/win32zip.c win32/win32i64.c win32/nt.c -luser32 -ladvapi32)
fi
check_pe64 "$zip_exe"

# --- The cross build --------------------------------------------------------------------------

say "cross-building artsift.exe and artsift_tests.exe"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DGTest_DIR="$gtest/lib/cmake/GTest" >/dev/null
cmake --build "$build" -j "$jobs" >"$build/build.log" 2>&1 || { cat "$build/build.log"; fail "cross build failed"; }
artsift=$build/artsift.exe
check_pe64 "$artsift"
check_pe64 "$build/artsift_tests.exe"

# --- Unit tests under Wine ------------------------------------------------------------------------

say "unit tests under Wine"
unit_log=$build/unit-tests.log
set +e
wine "$build/artsift_tests.exe" >"$unit_log" 2>&1
unit_status=$?
set -e
tr -d '\r' <"$unit_log" | grep -E '^\[  (PASSED|FAILED|SKIPPED) ' || true
if ((unit_status != 0)); then
    tr -d '\r' <"$unit_log" | grep -B2 -A20 'Failure' | head -200 >&2 || true
    fail "unit tests failed under Wine (status $unit_status), see $unit_log"
fi
unit_passed=$(tr -d '\r' <"$unit_log" | sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\{0,1\}\..*/\1/p')
[[ -n $unit_passed ]] || fail "no test summary in $unit_log"

# --- One whole run as a Windows host does it ------------------------------------------------------

checks=0
expect_same() {  # what, expected bytes, actual bytes
    if [[ $2 != "$3" ]]; then
        printf '%s differs\n--- expected\n%s\n--- got\n%s\n' "$1" "$(printf %s "$2" | od -c)" "$(printf %s "$3" | od -c)" >&2
        fail "end-to-end check failed: $1"
    fi
    checks=$((checks + 1))
}
expect_status() {  # what, expected, actual
    [[ $2 == "$3" ]] || fail "end-to-end check failed: $1 exited with $3, not $2"
    checks=$((checks + 1))
}
# File contents as they are, trailing line ends included.
bytes() { [[ -f $1 ]] || { printf '<missing>'; return; }; cat "$1"; printf x; }

say "end to end: spool on drive C:, artsift.exe, cmd and zip.exe"
rm -rf "$drive_c/spool" "$drive_c/artsift" "$drive_c/faqtmp" "$drive_c/archives" "$drive_c/zip"
mkdir -p "$drive_c/spool/answers" "$drive_c/artsift" "$drive_c/faqtmp" "$drive_c/archives" "$drive_c/zip"
cp "$zip_exe" "$drive_c/zip/zip.exe"
spool=$drive_c/spool/answers
printf 'Archive-name: unix-faq/faq/part1\r\n\r\nSeen by the last run.\r\n' >"$spool/1233"
printf 'Path: host!news\r\nSubject: Unix FAQ (1/2)\r\nArchive-name: unix-faq/faq/part1\r\n\r\nAn older posting.\r\n' >"$spool/1234"
# Plain LF line ends, bytes above 0x7F and a Ctrl-Z in the body: copied and packed as they are.
printf 'Subject: Unix FAQ (2/2)\nArchive-Name: unix-faq/faq/part2 (v2)\n\nGr\xfc\xdfe \xe4\xf6\n\x1atrailer\n' >"$spool/1235"
printf 'Subject: Mac comm\r\nARCHIVE-NAME: Macintosh/Comm-FAQ\r\n\r\nModems.\r\n' >"$spool/1236"
printf 'Subject: no header here\r\n\r\nNothing.\r\n' >"$spool/1237"
printf 'Subject: Unix FAQ (1/2), again\r\nArchive-name: unix-faq/faq/part1\r\n\r\nThe newest posting.\r\n' >"$spool/1238"
printf 'Archive-name: macintosh/comm-faq\r\n' >"$spool/Read me first.txt"  # no 8.3 name: not an article
printf '1233\r\n' >"$drive_c/artsift/lastfind"
cat >"$drive_c/artsift/artsift.cfg" <<'EOF'
# artsift on a Windows host
/dir='c:/spool/answers/' /last='c:/artsift/lastfind' /batch='c:/artsift/faqbatch.bat'
/temp='c:/faqtmp/' /packer='c:\zip\zip.exe -j -q'
/file='c:/archives/unix.zip'
/archive='unix-faq/faq/part1' /name=unix1.faq
/archive='unix-faq/faq/part2' /name=unix2.faq
/file='c:/archives/mac.zip' /archive='macintosh/comm-faq' /name=comm.faq
/archive='not/posted/here' /name=none.faq
EOF

cd "$drive_c"
banner=$'artsift 1.0 Apr  5 1993 - picks wanted FAQ postings out of a news spool\r\n'
run_artsift() {  # stdout, stderr and status of one run under Wine
    set +e
    wine "$artsift" 'c:\artsift\artsift.cfg' >"$build/e2e.out" 2>"$build/e2e.err"
    status=$?
    set -e
}

run_artsift
expect_status "first artsift.exe run" 0 "$status"
expect_same "first run's standard error" "${banner}x" "$(bytes "$build/e2e.err")"
# One report line per match, in the order of the directory; the console's text mode gives CR LF.
expect_same "first run's report" \
    "$(printf '%s\r\n' 'c:\spool\answers\1234 (unix-faq/faq/part1)' 'c:\spool\answers\1235 (unix-faq/faq/part2)' \
        'c:\spool\answers\1236 (Macintosh/Comm-FAQ)' 'c:\spool\answers\1238 (unix-faq/faq/part1)' | sort)" \
    "$(sort "$build/e2e.out")"
expect_same "batch file" "$(printf '%s\r\n' \
    'copy c:\spool\answers\1238 c:\faqtmp\unix1.faq' 'c:\zip\zip.exe -j -q c:\archives\unix.zip c:\faqtmp\unix1.faq' \
    'copy c:\spool\answers\1235 c:\faqtmp\unix2.faq' 'c:\zip\zip.exe -j -q c:\archives\unix.zip c:\faqtmp\unix2.faq' \
    'copy c:\spool\answers\1236 c:\faqtmp\comm.faq' 'c:\zip\zip.exe -j -q c:\archives\mac.zip c:\faqtmp\comm.faq'
    printf x)" \
    "$(bytes "$drive_c/artsift/faqbatch.bat")"
expect_same "last search number" $'1238\r\nx' "$(bytes "$drive_c/artsift/lastfind")"

say "the batch file under cmd"
set +e
wine cmd /c 'c:\artsift\faqbatch.bat' >"$build/batch.out" 2>&1
status=$?
set -e
expect_status "cmd /c faqbatch.bat" 0 "$status"
for pair in unix.zip:unix1.faq:1238 unix.zip:unix2.faq:1235 mac.zip:comm.faq:1236; do
    IFS=: read -r archive entry article <<<"$pair"
    expect_same "copy of $article" "$(bytes "$spool/$article")" "$(bytes "$drive_c/faqtmp/$entry")"
    unzip -tqq "$drive_c/archives/$archive" || fail "unzip finds $archive damaged"
    expect_same "$entry in $archive" "$(bytes "$spool/$article")" \
        "$(unzip -p "$drive_c/archives/$archive" "$entry"; printf x)"
done
expect_same "entries of unix.zip" $'unix1.faq\nunix2.faq' "$(unzip -Z1 "$drive_c/archives/unix.zip" | sort)"
expect_same "entries of mac.zip" 'comm.faq' "$(unzip -Z1 "$drive_c/archives/mac.zip")"

say "a second run finds nothing new"
run_artsift
expect_status "second artsift.exe run" 1 "$status"
expect_same "second run's report" "x" "$(bytes "$build/e2e.out")"
expect_same "second run's standard error" "${banner}x" "$(bytes "$build/e2e.err")"
[[ ! -e $drive_c/artsift/faqbatch.bat ]] || fail "the empty batch file was left behind"
checks=$((checks + 1))
expect_same "last search number after the second run" $'1238\r\nx' "$(bytes "$drive_c/artsift/lastfind")"

say "a nightly batch file that calls artsift.exe and tests its error level"
cp "$artsift" "$drive_c/artsift/artsift.exe"
printf 'Subject: Unix FAQ (2/2), v3\r\nArchive-name: unix-faq/faq/part2\r\n\r\nThird version.\r\n' >"$spool/1239"
printf '%s\r\n' '@echo off' 'c:\artsift\artsift.exe c:\artsift\artsift.cfg >c:\artsift\report.txt' \
    'if errorlevel 1 goto nothing' 'call c:\artsift\faqbatch.bat' 'echo packed>c:\artsift\outcome.txt' 'goto end' \
    ':nothing' 'echo nothing new>c:\artsift\outcome.txt' ':end' >"$drive_c/artsift/nightly.bat"
# cmd ends with the error level it has last: artsift's own 1 when there was nothing to do.
nightly() {  # expected status of cmd
    rm -f "$drive_c/artsift/outcome.txt"
    set +e
    wine cmd /c 'c:\artsift\nightly.bat' >"$build/nightly.out" 2>&1
    status=$?
    set -e
    expect_status "cmd /c nightly.bat" "$1" "$status"
}
nightly 0
expect_same "nightly outcome with a new article" $'packed\r\nx' "$(bytes "$drive_c/artsift/outcome.txt")"
expect_same "nightly report" $'c:\\spool\\answers\\1239 (unix-faq/faq/part2)\r\nx' "$(bytes "$drive_c/artsift/report.txt")"
expect_same "unix2.faq replaced in unix.zip" "$(bytes "$spool/1239")" \
    "$(unzip -p "$drive_c/archives/unix.zip" unix2.faq; printf x)"
expect_same "unix1.faq kept in unix.zip" "$(bytes "$spool/1238")" \
    "$(unzip -p "$drive_c/archives/unix.zip" unix1.faq; printf x)"
nightly 1
expect_same "nightly outcome without a new article" $'nothing new\r\nx' "$(bytes "$drive_c/artsift/outcome.txt")"
expect_same "last search number after the nightly runs" $'1239\r\nx' "$(bytes "$drive_c/artsift/lastfind")"

say "norun=256 with work to do: error level 0, as on DOS"
printf 'Subject: Mac comm, v2\r\nArchive-name: macintosh/comm-faq\r\n\r\nNewer modems.\r\n' >"$spool/1240"
# The error level is read inside cmd: wine hands Linux only the low 8 bits of cmd's status.
printf '%s\r\n' '@echo off' 'c:\artsift\artsift.exe c:\artsift\artsift.cfg /norun=256 >c:\artsift\report.txt' \
    '>c:\artsift\level.txt echo level %errorlevel%' 'if errorlevel 1 goto nonzero' '>>c:\artsift\level.txt echo run it' \
    ':nonzero' >"$drive_c/artsift/norun.bat"
set +e
wine cmd /c 'c:\artsift\norun.bat' >"$build/norun.out" 2>&1
set -e
expect_same "error level of /norun=256 with work" $'level 0\r\nrun it\r\nx' "$(bytes "$drive_c/artsift/level.txt")"
expect_same "report of /norun=256" $'c:\\spool\\answers\\1240 (macintosh/comm-faq)\r\nx' "$(bytes "$drive_c/artsift/report.txt")"

say "/commit=batch: cmd saves the number, and only when every row succeeded"
printf 'Subject: Unix FAQ (1/2), v4\r\nArchive-name: unix-faq/faq/part1\r\n\r\nFourth.\r\n' >"$spool/1241"
printf 'Subject: not wanted\r\nArchive-name: nobody/wants\r\n' >"$spool/1242"
commit_run() {  # extra configuration line; runs artsift, then its batch file under cmd
    { cat "$drive_c/artsift/artsift.cfg"; printf '/commit=batch %s\n' "$1"; } >"$drive_c/artsift/commit.cfg"
    set +e
    wine "$artsift" 'c:\artsift\commit.cfg' >"$build/e2e.out" 2>"$build/e2e.err"
    status=$?
    set -e
    expect_status "artsift.exe with /commit=batch $1" 0 "$status"
    expect_same "a run with /commit=batch leaves the number" $'1240\r\nx' "$(bytes "$drive_c/artsift/lastfind")"
    [[ -z ${2:-} ]] || rm -f "$2"
    set +e
    wine cmd /c 'c:\artsift\faqbatch.bat' >"$build/batch.out" 2>&1
    set -e
}
# A packer that cannot be run, and then a copy that fails: the number stays where it was.
commit_run "/packer='c:\zip\missing.exe -j -q'"
expect_same "the number after a failed packer" $'1240\r\nx' "$(bytes "$drive_c/artsift/lastfind")"
printf 'Subject: Unix FAQ (2/2), v4\r\nArchive-name: unix-faq/faq/part2\r\n\r\nGone soon.\r\n' >"$spool/1243"
commit_run "" "$spool/1243"
expect_same "the number after a failed copy" $'1240\r\nx' "$(bytes "$drive_c/artsift/lastfind")"
expect_same "the saving lines" "$(printf '%s\r\n' '>c:\artsift\lastfind.new echo 1243' 'if errorlevel 1 goto notsaved' \
    'move /y c:\artsift\lastfind.new c:\artsift\lastfind >nul' ':notsaved'; printf x)" \
    "$(tail -n 4 "$drive_c/artsift/faqbatch.bat"; printf x)"
# Mended: the same postings again, and the batch file saves exactly what artsift would.
commit_run ""
expect_same "the number saved by cmd" $'1242\r\nx' "$(bytes "$drive_c/artsift/lastfind")"
[[ ! -e $drive_c/artsift/lastfind.new ]] || fail "the batch file left lastfind.new behind"
expect_same "unix1.faq after the mended run" "$(bytes "$spool/1241")" \
    "$(unzip -p "$drive_c/archives/unix.zip" unix1.faq; printf x)"

say "over NNTP: artsift.exe against a scripted server, the article written with CR LF"
rm -rf "$drive_c/nntp"
mkdir -p "$drive_c/nntp/articles"
printf '%s\n' '>' '200 welcome' '> CAPABILITIES' '101 capabilities' 'VERSION 2' 'READER' 'HDR' '.' \
    '> GROUP news.answers' '211 2 7 8 news.answers' '> HDR Archive-name 7-8' '225 headers' \
    '7 unix-faq/faq/part1' '8 other' '.' '> HEAD 7' '221 7 <m7@test>' 'Archive-name: unix-faq/faq/part1' '.' \
    '> ARTICLE 7' '220 7 <m7@test>' 'Archive-name: unix-faq/faq/part1' '' \
    '..A line that began with a dot.' 'Body.' '.' '> QUIT' '205 bye' >"$build/nntp.script"
# The server says its port as its first line; the rest of its output is the commands it got.
exec {nntp_out}< <(python3 "$here/nntp_server.py" "$build/nntp.script")
nntp_pid=$!
read -r nntp_port <&"$nntp_out"
cat >"$drive_c/nntp/nntp.cfg" <<EOF
/server='127.0.0.1:$nntp_port' /group=news.answers /dir='c:/nntp/articles/' /last='c:/nntp/lastfind'
/batch='c:/nntp/faqbatch.bat' /temp='c:/faqtmp/' /archive='unix-faq/faq/part1' /name=unix1.faq
EOF
set +e
wine "$artsift" 'c:\nntp\nntp.cfg' >"$build/nntp.out" 2>"$build/nntp.err"
status=$?
set -e
nntp_log=$(cat <&"$nntp_out")
exec {nntp_out}<&-
wait "$nntp_pid" || fail "the scripted news server was sent other commands: $nntp_log"
expect_status "artsift.exe over NNTP" 0 "$status"
expect_same "standard error over NNTP" "${banner}x" "$(bytes "$build/nntp.err")"
expect_same "report over NNTP" $'c:\\nntp\\articles\\7 (unix-faq/faq/part1)\r\nx' "$(bytes "$build/nntp.out")"
expect_same "article fetched with CR LF and its dot undone" \
    $'Archive-name: unix-faq/faq/part1\r\n\r\n.A line that began with a dot.\r\nBody.\r\nx' \
    "$(bytes "$drive_c/nntp/articles/7")"
expect_same "batch file over NNTP" "$(printf '%s\r\n' 'copy c:\nntp\articles\7 c:\faqtmp\unix1.faq' \
    'pkzip -mex (null) c:\faqtmp\unix1.faq'; printf x)" "$(bytes "$drive_c/nntp/faqbatch.bat")"
expect_same "last search number over NNTP" $'8\r\nx' "$(bytes "$drive_c/nntp/lastfind")"

wineserver -k >/dev/null 2>&1 || true
trap - EXIT
echo "windows: $((unit_passed + checks)) passed, 0 failed"
