#!/usr/bin/env bash
# Builds the tools and runs logsan on a scratch copy of the example log
# folder, so that the shipped files stay as they are.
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
for f in logsan.log logsan.err SERVER.ORV; do
  echo "--- $f"
  cat "$f"
done
exit "$status"
