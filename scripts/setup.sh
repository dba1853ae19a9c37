#!/usr/bin/env bash
# Installs what building and testing artsift needs on a Debian or Ubuntu machine: a C++ compiler,
# CMake, GoogleTest and GnuTLS. Extra packages may be named as arguments; those after a
# --no-recommends are installed without their recommended packages. Does nothing when all are
# there.
#
# Installing takes root: root runs apt-get itself, another user through sudo when sudo lets them;
# otherwise the script names the commands to run as root and fails.
set -euo pipefail

with=(cmake g++ make libgtest-dev libgnutls28-dev tzdata)
without=()
lean=0
for p in "$@"; do
  if [ "$p" = "--no-recommends" ]; then
    lean=1
  elif [ $lean -eq 1 ]; then
    without+=("$p")
  else
    with+=("$p")
  fi
done

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
missing_with=()
missing_without=()
for p in "${with[@]}"; do installed "$p" || missing_with+=("$p"); done
for p in "${without[@]}"; do installed "$p" || missing_without+=("$p"); done
[ $((${#missing_with[@]} + ${#missing_without[@]})) -eq 0 ] && exit 0

# Names the commands to run as root, and fails.
tell_root() {
  echo "setup: missing packages: ${missing_with[*]} ${missing_without[*]}" >&2
  echo "setup: installing them needs root, and $1; as root (su -), run" >&2
  echo "  apt-get update" >&2
  [ ${#missing_with[@]} -gt 0 ] && echo "  apt-get install ${missing_with[*]}" >&2
  [ ${#missing_without[@]} -gt 0 ] && echo "  apt-get install --no-install-recommends ${missing_without[*]}" >&2
  echo "setup: then run this command again." >&2
  exit 1
}

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || tell_root "there is no sudo here"
  # Asks for the password once; a user whom sudo does not let in gets the commands instead.
  sudo -v || tell_root "sudo does not let you run it"
  as_root=(sudo)
fi
apt_install() {
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq "$@" >/dev/null
}
echo "installing: ${missing_with[*]} ${missing_without[*]}"
"${as_root[@]}" apt-get update -qq
[ ${#missing_with[@]} -eq 0 ] || apt_install "${missing_with[@]}"
[ ${#missing_without[@]} -eq 0 ] || apt_install --no-install-recommends "${missing_without[@]}"
