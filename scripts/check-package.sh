#!/usr/bin/env bash
# scripts/check-package.sh [BUILD_DIR]: makes the Debian package and the
# tarball from a built tree (default build/ci), checks that both hold the
# three commands, the interpreter doscmd among the helpers, the compressed
# manual pages, the copyright file and the changelog and nothing else, has
# lintian check the Debian package when it is installed (any error or
# warning fails), and runs the packaged logsan on a scratch copy of
# examples/logs with an empty environment: no COMSPEC and no PATH, so it
# works only when the installed programs find each other.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/ci}
out=$build/packages
rm -rf "$out"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >/dev/null
cpack --config "$build/CPackConfig.cmake" -G TGZ -B "$out" >/dev/null
deb=$(echo "$out"/*.deb)
tgz=$(echo "$out"/*.tar.gz)

fail() {
  echo "check-package: $*" >&2
  exit 1
}

# The installed files, one per line, sorted, below the given prefix.
expected() {
  for program in linedrop logsan seqlin; do
    echo "$1bin/$program"
  done
  echo "$1libexec/logsan/doscmd"
  for program in doscmd linedrop logsan seqlin; do
    echo "$1share/man/man1/$program.1.gz"
  done
  echo "$1share/doc/logsan/copyright"
  echo "$1share/doc/logsan/changelog.gz"
}
diff <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort) <(expected ./usr/ | sort) ||
  fail "$deb does not hold exactly the programs, their manual pages, copyright and changelog"
diff <(tar -tzf "$tgz" | grep -v '/$' | sed 's|^[^/]*/||' | sort) <(expected "" | sort) ||
  fail "$tgz does not hold exactly the programs, their manual pages, copyright and changelog"
dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "$deb declares no dependencies"
dpkg-deb -f "$deb" Maintainer | grep -q '^[^<>]* <[^<>@ ]*@[^<>@ ]*>$' ||
  fail "$deb names no maintainer with an address"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch/root"
doc=$scratch/root/usr/share/doc/logsan
for page in man/*.1; do
  cmp -s <(gzip -dc "$scratch/root/usr/share/man/man1/${page#man/}.gz") "$page" ||
    fail "the packaged manual page ${page#man/} is not man/${page#man/}"
done
# The copyright file ends in a License paragraph with LICENSE's text below
# its copyright line, each line indented by one space, an empty line as " .".
license_text() { sed '1,/^Copyright (c) /d' LICENSE | sed '/./,$!d; s/^$/./; s/^/ /'; }
cmp -s <(license_text) <(sed '1,/^License: /d; 1,/^License: /d' "$doc/copyright") ||
  fail "the copyright file does not hold LICENSE's text"
grep -qx "Copyright: $(sed -n 's/^Copyright (c) //p' LICENSE)" "$doc/copyright" ||
  fail "the copyright file does not name LICENSE's copyright holder"
version=$(dpkg-deb -f "$deb" Version)
gzip -dc "$doc/changelog.gz" >"$scratch/changelog"
[[ $(dpkg-parsechangelog -l "$scratch/changelog" -S Version) == "$version" ]] ||
  fail "the changelog's last entry is not version $version"

linted="lintian"
if command -v lintian >/dev/null; then
  lintian_options=(--fail-on error,warning)
  [[ $(id -u) -ne 0 ]] || lintian_options+=(--allow-root)
  lintian "${lintian_options[@]}" "$deb" || fail "lintian finds errors in $deb"
else
  echo "check-package: lintian is not installed (Debian package lintian); $deb not linted" >&2
  linted="no lintian"
fi

mkdir "$scratch/logs"
cp examples/logs/*.ORV "$scratch/logs/"
status=0
(cd "$scratch/logs" && env -i "$scratch/root/usr/bin/logsan" >console.txt) || status=$?
[[ $status -eq 0 ]] || fail "the packaged logsan ended with status $status: $(tr -d '\r' <"$scratch/logs/console.txt")"
# SERVER.ORV goes backwards and holds a repeated line: it is repaired into
# its lines in byte order, each once. BACKUP.ORV is in order and ZULETZT.ORV
# sorts last: both stay as they were.
cmp -s "$scratch/logs/SERVER.ORV" <(LC_ALL=C sort -u examples/logs/SERVER.ORV) ||
  fail "the packaged logsan did not repair SERVER.ORV"
for kept in BACKUP.ORV ZULETZT.ORV; do
  cmp -s "$scratch/logs/$kept" "examples/logs/$kept" || fail "the packaged logsan changed $kept"
done
[[ $(grep -c '^Datei: SERVER.ORV' "$scratch/logs/logsan.err") -eq 2 ]] ||
  fail "logsan.err does not hold the two regressions of SERVER.ORV"
echo "Packages $(basename "$deb") and $(basename "$tgz"): contents, $linted and the packaged logsan checked."
