#!/usr/bin/env bash
# Builds the tools and runs logsan on a scratch copy of the example log
# folder, so that the shipped files stay as they are; then shows the files
# it wrote, whose text is code page 850 with CR LF line ends, in the
# terminal's character set (UTF-8 also under the C or POSIX locale).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" >/dev/null
scratch=scratch/example-run
rm -rf "$scratch"
mkdir -p "$scratch"
cp examples/logs/*.ORV "$scratch"/
bin="$PWD/build/release/bin"
cd "$scratch"
status=0
"$bin/logsan" || status=$?
echo "--- logsan ended with status $status in $PWD"
charset=$(locale charmap 2>/dev/null || echo UTF-8)
[[ $charset == "ANSI_X3.4-1968" ]] && charset=UTF-8
for f in logsan.log logsan.err SERVER.ORV; do
  echo "--- $f"
  iconv -f CP850 -t "$charset//TRANSLIT" "$f" | tr -d '\r'
done
exit "$status"
