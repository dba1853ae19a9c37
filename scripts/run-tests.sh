#!/usr/bin/env bash
# Sets up, builds and runs every test of artsift: the unit and end-to-end suite, the same suite
# under AddressSanitizer and UndefinedBehaviorSanitizer, and the further suites in tests/.
# With --quick, only the first.
#
# Every suite runs, whatever the suites before it gave, and the run ends with a table of each
# suite's result and time; the status is 1 when any suite failed. A suite that cannot run, or
# part of which cannot, for this user says it is skipped and why: it exits with status 77 and
# writes the reason to the file that ARTSIFT_SKIP_NOTE names.
set -uo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top" || exit 1

quick=0
[ "${1:-}" = "--quick" ] && quick=1

# Everything the suites install, at once, so that a user without sudo learns it all in one go.
# Without it nothing can be built, so a failure here ends the run.
if [ $quick -eq 1 ]; then
  bash scripts/setup.sh || exit 1
else
  bash scripts/setup.sh dpkg-dev debhelper lintian systemd clang libclang-rt-dev valgrind \
    --no-recommends zip unzip g++-mingw-w64-x86-64-posix wine wine64 googletest dosbox lld llvm || exit 1
fi

ctest_suite() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
    cmake --build build -j"$(nproc)" &&
    ctest --test-dir build --output-on-failure -j"$(nproc)"
}
if [ $quick -eq 1 ]; then
  echo; echo "== unit and end-to-end tests"
  start=$SECONDS
  ctest_suite || exit 1
  echo "== unit and end-to-end tests passed in $((SECONDS - start)) s"
  exit 0
fi

sanitized() {
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DARTSIFT_SANITIZE=ON >/dev/null &&
    cmake --build build-asan -j"$(nproc)" &&
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --test-dir build-asan --output-on-failure -j"$(nproc)"
}
# innd is started as root and drops to the user news; another user cannot start it.
inn() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "needs root: innd is started as root and becomes the user news; run bash tests/inn/run.sh as root" \
      >"$ARTSIFT_SKIP_NOTE"
    return 77
  fi
  bash tests/inn/run.sh build-inn build/artsift
}

names=()
results=()
times=()
notes=()
note_file=$(mktemp)
trap 'rm -f "$note_file"' EXIT

# Runs one suite, named `$1`, and records its result, time and note.
suite() {
  local name="$1"; shift
  echo; echo "== $name"
  local start=$SECONDS status
  : >"$note_file"
  ARTSIFT_SKIP_NOTE=$note_file "$@"
  status=$?
  local result note=""
  case $status in
    0) result=passed ;;
    77) result=skipped; note=$(head -n 1 "$note_file") ;;
    *) result=failed; note="status $status" ;;
  esac
  names+=("$name"); results+=("$result"); times+=("$((SECONDS - start)) s"); notes+=("$note")
  echo "== $name: $result in $((SECONDS - start)) s${note:+ ($note)}"
}

suite "unit and end-to-end tests" ctest_suite
suite "sanitizer tests" sanitized
suite "soak" bash tests/soak.sh build
suite "Debian package" bash tests/deb/run.sh
suite "fuzz" bash tests/fuzz/run.sh
suite "valgrind" bash tests/valgrind.sh
suite "INN spool and NNTP" inn
suite "Windows under Wine" bash tests/windows/run.sh
suite "DOS in DOSBox" bash tests/dos/run.sh

echo
echo "== summary ($(id -un), $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg))"
failed=0
for i in "${!names[@]}"; do
  printf '%-28s %-8s %7s%s\n' "${names[$i]}" "${results[$i]}" "${times[$i]}" "${notes[$i]:+  ${notes[$i]}}"
  [ "${results[$i]}" = failed ] && failed=$((failed + 1))
done
[ $failed -eq 0 ] || { echo "== $failed of ${#names[@]} suites failed"; exit 1; }
echo "== no suite failed"
