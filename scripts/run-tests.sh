#!/usr/bin/env bash
# Sets up, builds and runs every test of artsift: the unit and end-to-end suite, the same suite
# under AddressSanitizer and UndefinedBehaviorSanitizer, and the further suites in tests/.
# With --quick, only the first.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"

quick=0
[ "${1:-}" = "--quick" ] && quick=1

step() { echo; echo "== $1"; }
timed() {
  local name="$1"; shift
  local start=$SECONDS
  "$@"
  echo "== $name passed in $((SECONDS - start)) s"
}

# Everything the suites install, at once, so that a user without sudo learns it all in one go.
if [ $quick -eq 1 ]; then
  bash scripts/setup.sh
else
  bash scripts/setup.sh dpkg-dev debhelper lintian systemd clang libclang-rt-dev valgrind \
    --no-recommends zip unzip g++-mingw-w64-x86-64-posix wine wine64 googletest dosbox lld llvm
fi

suite() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j"$(nproc)"
  ctest --test-dir build --output-on-failure -j"$(nproc)"
}
step "unit and end-to-end tests"
timed "unit and end-to-end tests" suite
[ $quick -eq 1 ] && exit 0

sanitized() {
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DARTSIFT_SANITIZE=ON >/dev/null
  cmake --build build-asan -j"$(nproc)"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build-asan --output-on-failure -j"$(nproc)"
}
step "the same tests under AddressSanitizer and UndefinedBehaviorSanitizer"
timed "sanitizer tests" sanitized

step "the soak: postings arriving during runs that are killed or overlap, and none lost"
timed "soak test" bash tests/soak.sh build

step "the Debian package: built, checked with lintian, installed, run, removed, purged and upgraded"
timed "Debian package test" bash tests/deb/run.sh

step "fuzzing the parser, the configuration, the article reader and the scanner"
timed "fuzz test" bash tests/fuzz/run.sh

step "the end-to-end runs under valgrind's memcheck"
timed "valgrind test" bash tests/valgrind.sh

step "artsift on a spool written by a real INN"
if [ "$(id -u)" -eq 0 ]; then
  timed "INN spool test" bash tests/inn/run.sh build-inn build/artsift
else
  echo "== INN spool test skipped: innd must be started as root (run it as root: bash tests/inn/run.sh)"
fi

step "the Windows build under Wine, with a real cmd and zip"
timed "Windows test" bash tests/windows/run.sh

step "the DOS build in DOSBox, compared with the POSIX build"
timed "DOS test" bash tests/dos/run.sh
