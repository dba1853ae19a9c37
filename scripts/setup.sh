#!/usr/bin/env bash
# Installs what building and testing artsift needs on a Debian or Ubuntu machine: a C++ compiler,
# CMake and GoogleTest. Extra packages may be named as arguments. Does nothing when all are there.
set -euo pipefail

packages=(cmake g++ make libgtest-dev tzdata "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "installing: ${missing[*]}"
$sudo apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${missing[@]}" >/dev/null
