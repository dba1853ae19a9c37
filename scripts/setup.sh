#!/usr/bin/env bash
# Installs what building and testing artsift needs on a Debian or Ubuntu machine: a C++ compiler,
# CMake and GoogleTest. Extra packages may be named as arguments, after an optional
# --no-recommends that leaves their recommended packages out. Does nothing when all are there.
#
# Installing takes root: root runs apt-get itself, another user through sudo when there is a
# sudo; without one, the script names the command to run as root and fails.
set -euo pipefail

recommends=()
if [ "${1:-}" = "--no-recommends" ]; then
  recommends=(--no-install-recommends)
  shift
fi
packages=(cmake g++ make libgtest-dev tzdata "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "setup: missing packages: ${missing[*]}" >&2
    echo "setup: installing them needs root, and there is no sudo here; as root, run" >&2
    echo "  apt-get update && apt-get install ${recommends[*]} ${missing[*]}" >&2
    echo "setup: (for instance with su -c '...'), then run this command again." >&2
    exit 1
  fi
  as_root=(sudo)
fi
echo "installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
  "${recommends[@]}" "${missing[@]}" >/dev/null
