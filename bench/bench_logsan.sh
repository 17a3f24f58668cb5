#!/usr/bin/env bash
# Times logsan on a folder that holds one large generated log without
# regressions, a.orv, and a small last file, z.orv (logsan checks every file
# but the last, so only a.orv is read), against GNU cat reading a.orv into
# /dev/null. Each command runs three times on a warm page cache; the best
# wall-clock time counts.
#
# Goal: logsan within 1.3 times the time of cat a.orv >/dev/null.
#
#   bench/bench_logsan.sh [BIN_DIR [SIZE [WORK_DIR]]]
#
# BIN_DIR holds genlog, logsan and the doscmd interpreter that logsan runs
# (default build/release/bin); SIZE is the size of a.orv in bytes (default
# 1 GiB); WORK_DIR is where the script makes and removes its folder (default
# ${TMPDIR:-/tmp}). Nothing is built here. Exit status 2 when logsan or a
# program it needs is not in BIN_DIR yet.

set -euo pipefail

bin_dir=$(cd "${1:-build/release/bin}" && pwd)
size=${2:-1073741824}
runs=3

source "$(dirname "$0")/lib.sh"
require_tools "$bin_dir" genlog logsan doscmd

make_work_dir "${3:-}"

logs="$work/logs"
mkdir "$logs"
echo "Generating $size bytes into $logs/a.orv"
# Repeated lines carry equal stamps, which are no regression.
"$bin_dir/genlog" "$logs/a.orv" "$size" 1
"$bin_dir/genlog" "$logs/z.orv" 4096 2
# One untimed read puts the file into the page cache.
LC_ALL=C cat "$logs/a.orv" >/dev/null

# logsan finds doscmd beside itself. Standard input from /dev/null: a
# console there would make it wait for a key at the end.
run_logsan() { (cd "$logs" && "$bin_dir/logsan" </dev/null >"$work/logsan.stdout"); }
run_cat_null() { LC_ALL=C cat "$logs/a.orv" >/dev/null; }

echo "Timing, best of $runs (wall clock):"
best_of logsan 'rm -f "$logs/logsan.tmp" "$logs/logsan.log"' run_logsan
best_of cat_devnull ':' run_cat_null

mib=$(awk -v s="$size" 'BEGIN { printf "%.0f", s / 1048576 }')
echo "Results for a $mib MiB log ($size bytes):"
printf '  logsan             %8s s\n' "${best[logsan]}"
printf '  cat >/dev/null     %8s s\n' "${best[cat_devnull]}"
printf '  logsan / cat(devnull)     %s   (goal: 1.30 or less)\n' "$(ratio "${best[logsan]}" "${best[cat_devnull]}")"
