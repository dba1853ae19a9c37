#!/usr/bin/env bash
# Sets up, builds artsift and runs it on the example spool and configuration, in a copy of
# examples/ under build/example/, then shows the report, the batch file and the saved number.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"

bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target artsift >/dev/null

rm -rf build/example
cp -r examples build/example
cd build/example
echo "== artsift artsift.cfg   (in build/example, saved number $(tr -d '\r\n' < state/lastfind))"
status=0
../artsift artsift.cfg || status=$?
echo "== exit status: $status"
echo "== faqbatch.bat:"
if [ -f faqbatch.bat ]; then cat faqbatch.bat; else echo "(none: nothing to do)"; fi
echo "== state/lastfind: $(tr -d '\r\n' < state/lastfind)"
echo "== running it again finds nothing new:"
status=0
../artsift artsift.cfg 2>/dev/null || status=$?
echo "== exit status: $status, batch file $( [ -f faqbatch.bat ] && echo left || echo removed )"
