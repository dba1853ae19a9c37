#!/usr/bin/env bash
# Installs the build in the folder given as $1 into a temporary prefix and runs the installed
# program on the installed example, checking the man page and the example are in place.
set -euo pipefail
build="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/artsift share/man/man1/artsift.1 share/doc/artsift/examples/artsift.cfg \
         share/doc/artsift/examples/spool/1201; do
  [ -f "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done

cp -r "$prefix/share/doc/artsift/examples" "$prefix/run"
cd "$prefix/run"
status=0
out="$(TZ=UTC "$prefix/bin/artsift" artsift.cfg 2>/dev/null)" || status=$?
[ "$status" -eq 0 ] || { echo "installed artsift exited $status"; exit 1; }
[ -f faqbatch.bat ] || { echo "no batch file written"; exit 1; }
[ "$(printf '%s\n' "$out" | wc -l)" -eq 6 ] || { echo "unexpected report: $out"; exit 1; }
[ "$(od -An -c state/lastfind | tr -s ' ')" = " 1 2 1 0 \r \n" ] || { echo "last number not saved"; exit 1; }
echo "installed artsift ran on the installed example"
