#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need; does
# nothing when they are all present. groff-base checks the manual pages;
# dpkg-dev (dpkg-shlibdeps, dpkg-parsechangelog) and file let CPack declare
# the Debian package's dependencies and check-package read its changelog;
# lintian checks the Debian package; mawk is the scripts' awk; git serves
# the work on the tree; clang-format-14 is the pinned formatter of the
# format check; clang-16 and libclang-rt-16-dev (its libFuzzer and
# sanitizer run-times) build the fuzz targets. libacl1-dev, libattr1-dev
# and libxxhash-dev are libraries to build with; acl, attr and e2fsprogs
# bring setfacl, setfattr, chattr and mke2fs for the tests; locales brings
# the sources from which the tests make the locales they run the programs
# under. Given package names, it installs those instead.
#
# Installing needs root: as root it runs apt-get itself, otherwise through
# sudo, where sudo may run without a password or can ask for one on a
# terminal. Without either it names the missing packages and how to install
# them, and ends with status 1.
set -euo pipefail
packages=(g++ cmake make libgtest-dev groff-base dpkg-dev file clang-format-14 clang-16
  libclang-rt-16-dev git lintian mawk libacl1-dev libattr1-dev libxxhash-dev acl attr e2fsprogs locales)
((${#@})) && packages=("$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
((${#missing[@]})) || exit 0

as_root=()
if [[ $(id -u) -ne 0 ]]; then
  if command -v sudo >/dev/null && { sudo -n true 2>/dev/null || [[ -t 0 ]]; }; then
    as_root=(sudo)
  else
    echo "install-deps: installing ${missing[*]} needs root: run this script as root or" \
      "with sudo, or install them first with: apt-get install ${missing[*]}" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
