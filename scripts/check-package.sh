#!/usr/bin/env bash
# Makes the Debian package and the tarball from the ci build tree, checks
# that both hold the four programs and their manual pages and nothing else,
# and runs the packaged logsan on a scratch copy of examples/logs with an
# empty environment: no COMSPEC and no PATH, so it works only when it finds
# doscmd, seqlin and linedrop beside itself.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/ci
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
  for program in doscmd linedrop logsan seqlin; do
    echo "$1bin/$program"
    echo "$1share/man/man1/$program.1"
  done | sort
}
diff <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort) <(expected ./usr/) ||
  fail "$deb does not hold exactly the programs and their manual pages"
diff <(tar -tzf "$tgz" | grep -v '/$' | sed 's|^[^/]*/||' | sort) <(expected "") ||
  fail "$tgz does not hold exactly the programs and their manual pages"
dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "$deb declares no dependencies"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch/root"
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
echo "Packages $(basename "$deb") and $(basename "$tgz"): contents and the packaged logsan checked."
