#!/usr/bin/env bash
# The Debian package: builds it with `cpack -G DEB` in a build folder, checks it with lintian,
# installs it with dpkg -i, runs the installed artsift on the installed example and compares
# what it wrote byte for byte with a run of the build's own program, then removes it (dpkg -r).
#
#   tests/deb/run.sh [BUILD_FOLDER]
#
# BUILD_FOLDER (default build/ in the repository) is configured and built if need be.
# Installing needs root: as another user the package is built and checked, and the install
# part says it is skipped. So is it when a package named artsift is installed already, which
# this test will not replace or remove. Exits 0 when every check passed, 1 otherwise.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=$(realpath -m "${1:-$repo/build}")  # absolute: the runs below change directory
export LC_ALL=C

say() { printf 'deb test: %s\n' "$*"; }
die() { printf 'deb test: %s\n' "$*" >&2; exit 1; }

is_root=0
[[ $(id -u) == 0 ]] && is_root=1
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

# dpkg-shlibdeps (dpkg-dev) works out the Depends line; lintian checks the result.
bash "$repo/scripts/setup.sh" dpkg-dev lintian

cmake -S "$repo" -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target artsift >/dev/null
rm -f "$build"/artsift_*.deb
(cd "$build" && cpack -G DEB >/dev/null) || die "cpack -G DEB failed"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$build/artsift_${version}_$(dpkg --print-architecture).deb
[[ -f $deb ]] || die "cpack gave no $deb"

fields=$(dpkg-deb -f "$deb" Package Version Architecture Maintainer Installed-Size Depends Section Priority Description)
for f in Package Version Architecture Maintainer Installed-Size Depends Section Priority Description; do
    grep -q "^$f: ." <<< "$fields" || die "control field $f is missing or empty"
done
contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
for f in ./usr/bin/artsift ./usr/share/man/man1/artsift.1.gz ./usr/share/doc/artsift/copyright \
         ./usr/share/doc/artsift/changelog.gz ./usr/share/doc/artsift/examples/artsift.cfg \
         ./usr/share/doc/artsift/examples/spool/1201 ./usr/share/doc/artsift/examples/state/lastfind; do
    grep -qxF "$f" <<< "$contents" || die "$f is not in the package"
done
# Lintian's root warning goes to standard error; its findings to standard output.
lintian --fail-on error,warning "$deb" 2>/dev/null || die "lintian finds errors or warnings in $deb"
say "$(basename "$deb") built; lintian finds no error or warning"

if ((!is_root)); then
    say "installing the package needs root: dpkg -i skipped"
    exit 0
fi
if installed artsift || dpkg-query -W artsift >/dev/null 2>&1; then
    say "a package artsift is installed already: dpkg -i skipped, it is left as it is"
    exit 0
fi

work=$(mktemp -d)
cleanup() {
    local status=$?
    if dpkg-query -W artsift >/dev/null 2>&1; then dpkg -r artsift >/dev/null || status=1; fi
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT

dpkg -i "$deb" >/dev/null || die "dpkg -i $deb failed"
installed artsift || die "dpkg does not list artsift as installed"
[[ $(command -v artsift) == /usr/bin/artsift ]] || die "artsift is not /usr/bin/artsift on PATH"
man -w artsift >/dev/null 2>&1 || [[ -f /usr/share/man/man1/artsift.1.gz ]] || die "no manual page installed"

run() { # program folder
    cp -r /usr/share/doc/artsift/examples "$2"
    local status=0
    (cd "$2" && TZ=UTC "$1" artsift.cfg > out 2> err) || status=$?
    echo "$status" > "$2/status"
}
run artsift "$work/installed"
run "$build/artsift" "$work/built"
for f in status out err faqbatch.bat state/lastfind; do
    if ! cmp -s "$work/built/$f" "$work/installed/$f"; then
        for w in built installed; do printf -- '--- %s %s:\n' "$w" "$f" >&2; cat -A "$work/$w/$f" >&2 || true; done
        die "the installed artsift wrote another $f than the build's"
    fi
done
[[ $(cat "$work/installed/status") == 0 && -s $work/installed/faqbatch.bat ]] ||
    die "the installed artsift found nothing in the installed example"

dpkg -r artsift >/dev/null || die "dpkg -r artsift failed"
dpkg-query -W -f='${Status}' artsift 2>/dev/null | grep -q 'install ok installed' && die "artsift is still installed"
[[ ! -e /usr/bin/artsift && ! -e /usr/share/doc/artsift ]] || die "dpkg -r left files behind"
say "installed with dpkg -i, ran on the example as the build's program does, removed with dpkg -r"
