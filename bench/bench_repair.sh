#!/usr/bin/env bash
# Times a whole repair: logsan on a folder whose large generated log a.orv
# has regressions (and a small last file z.orv), so that it checks a.orv,
# sorts it with seqlin, removes the repeated lines with linedrop, checks
# every step and copies the result back; against the classic pipeline
# LC_ALL=C sort a.orv | LC_ALL=C uniq >out, which does the sorting and the
# removal without any check. Best of three on a warm page cache; a.orv is
# put back (untimed) before each logsan run. Also checks that both give the
# same bytes.
#
#   bench/bench_repair.sh [BIN_DIR [SIZE [WORK_DIR]]]
#
# BIN_DIR holds genlog, logsan, doscmd, seqlin and linedrop (default
# build/release/bin); SIZE defaults to 1 GiB; WORK_DIR to ${TMPDIR:-/tmp}.

set -euo pipefail

bin_dir=$(cd "${1:-build/release/bin}" && pwd)
size=${2:-1073741824}
runs=3

source "$(dirname "$0")/lib.sh"
require_tools "$bin_dir" genlog logsan doscmd seqlin linedrop

make_work_dir "${3:-}"

logs="$work/logs"
mkdir "$logs"
echo "Generating $size bytes with regressions into $work/pristine.orv"
"$bin_dir/genlog" --regressions=1000 "$work/pristine.orv" "$size" 1
"$bin_dir/genlog" "$logs/z.orv" 4096 2

restore() { cp "$work/pristine.orv" "$logs/a.orv"; rm -f "$logs"/logsan.* "$logs"/seqlin.out "$logs"/LINEDROP.*; }
# Standard input from /dev/null: a console there would make the tools wait
# for a key after a failure.
run_logsan() { (cd "$logs" && "$bin_dir/logsan" </dev/null >"$work/logsan.stdout" 2>&1); }
run_pipeline() { LC_ALL=C sort "$work/pristine.orv" | LC_ALL=C uniq >"$work/pipeline.out"; }

echo "Timing, best of $runs (wall clock):"
best_of logsan restore run_logsan
best_of sort_uniq 'rm -f "$work/pipeline.out"' run_pipeline

if ! cmp -s "$logs/a.orv" "$work/pipeline.out"; then
  echo "bench_repair: FAILED: the repaired a.orv differs from the output of sort | uniq" >&2
  exit 1
fi
echo "Check: the repaired a.orv equals the output of sort | uniq ($(stat -c %s "$logs/a.orv") bytes)"

mib=$(awk -v s="$size" 'BEGIN { printf "%.0f", s / 1048576 }')
echo "Results for a $mib MiB log ($size bytes):"
printf '  logsan (check and repair)   %8s s\n' "${best[logsan]}"
printf '  sort | uniq                 %8s s\n' "${best[sort_uniq]}"
printf '  sort | uniq / logsan        %s\n' "$(ratio "${best[sort_uniq]}" "${best[logsan]}")"
