#!/usr/bin/env bash
# install-deps.sh run by a user who is not root and has no sudo, with a
# package missing: one line on standard error that names the package, says
# that root or sudo is needed and how to install it by hand; nothing on
# standard output; status 1; no apt-get run. Root plays that user through
# setpriv; another user can only be it without sudo.
set -uo pipefail
script=$1
package=logsan-test-no-such-package
if [[ $(id -u) -eq 0 ]]; then
  command -v setpriv >/dev/null || { echo "setpriv is missing: cannot become another user"; exit 77; }
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups env PATH=/usr/bin:/bin)
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  echo "this user may use sudo, so the script would install: run as root or without sudo"
  exit 77
else
  as_user=()
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
# The user runs a copy in the scratch folder: the checkout may lie where
# only its owner may enter (a folder made by mktemp -d).
cp "$script" "$scratch/install-deps.sh"
chmod 644 "$scratch/install-deps.sh"
status=0
"${as_user[@]}" bash "$scratch/install-deps.sh" "$package" >"$scratch/out" 2>"$scratch/err" </dev/null ||
  status=$?
fail() {
  echo "$*"
  echo "--- stdout:"; cat "$scratch/out"
  echo "--- stderr:"; cat "$scratch/err"
  exit 1
}
((status == 1)) || fail "status $status, not 1"
[[ ! -s $scratch/out ]] || fail "standard output is not empty"
(($(grep -c '' "$scratch/err") == 1)) || fail "not one line on standard error"
grep -q "needs root" "$scratch/err" || fail "the line does not say that root is needed"
grep -q "sudo" "$scratch/err" || fail "the line does not name sudo"
grep -q "apt-get install $package" "$scratch/err" || fail "the line does not say how to install it"
