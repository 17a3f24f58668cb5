#!/usr/bin/env bash
# Builds the fuzz targets (preset fuzz) and runs each in turn for
# FUZZ_SECONDS seconds (default 60) from its seeds in fuzz/corpus/. Fails at
# the first crash, failed check, leak or timeout, and names the input that
# did it, kept in build/fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
# Each target with the longest input it is given.
targets=(line_reader:4096 number_text:128 command_line:256 seqlin_sort:8192 repair_census:4096 check_cuts:4096)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$(nproc)"

artifacts=build/fuzz/artifacts
mkdir -p "$artifacts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for entry in "${targets[@]}"; do
  target=${entry%%:*}
  mkdir "$work/$target"
  # New inputs go to the scratch folder, so the seeds stay as checked in.
  if ! "build/fuzz/fuzz/$target" -max_total_time="$seconds" -max_len="${entry##*:}" \
    -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$artifacts/$target-" "$work/$target" "fuzz/corpus/$target" \
    >"$work/$target.log" 2>&1; then
    tail -n 40 "$work/$target.log" >&2
    echo "fuzz: $target failed; the input is in $artifacts/" >&2
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target.log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/$target.log")
  echo "fuzz: $target: $runs runs in ${seconds} s ($rate/s), nothing found"
done
