#!/usr/bin/env bash
# Times linedrop on one large generated log against GNU uniq and two plain
# reads of the same file by cat: into /dev/null (the cost of reading) and
# into a file (the cost of reading and writing, the floor for any tool that
# writes its output). Each command runs three times on a warm page cache;
# the best wall-clock time counts. Checks that LINEDROP.out equals the
# output of uniq byte for byte.
#
#   bench/bench_linedrop.sh [BIN_DIR [SIZE [WORK_DIR]]]
#
# BIN_DIR holds genlog and linedrop (default build/release/bin); SIZE is the
# size of the log in bytes (default 1 GiB); WORK_DIR is created and removed
# by the script (default a fresh folder under ${TMPDIR:-/tmp}). Nothing is
# built here.

set -euo pipefail

bin_dir=$(cd "${1:-build/release/bin}" && pwd)
size=${2:-1073741824}
runs=3

source "$(dirname "$0")/lib.sh"
require_tools "$bin_dir" genlog linedrop

make_work_dir "${3:-}"

log="$work/input.log"
mkdir "$work/ld"

echo "Generating $size bytes into $log"
"$bin_dir/genlog" "$log" "$size" 1
# linedrop reads LINEDROP.inp in its current folder; a hard link avoids a copy.
ln "$log" "$work/ld/LINEDROP.inp" 2>/dev/null || cp "$log" "$work/ld/LINEDROP.inp"
# One untimed read puts the file into the page cache.
LC_ALL=C cat "$log" >/dev/null

# Standard input from /dev/null: a console there would make it wait for a key at the end.
run_linedrop() { (cd "$work/ld" && "$bin_dir/linedrop" </dev/null >"$work/linedrop.stdout"); }
run_uniq() { LC_ALL=C uniq "$log" >"$work/uniq.out"; }
run_cat_null() { LC_ALL=C cat "$log" >/dev/null; }
# GNU cat 9 copies between regular files with copy_file_range, inside the
# kernel: a floor that a tool reading and writing through its own buffers
# cannot reach, but the cost of writing the bytes at all.
run_cat_copy() { LC_ALL=C cat "$log" >"$work/cat.out"; }

echo "Timing, best of $runs (wall clock):"
best_of linedrop 'rm -f "$work/ld/LINEDROP.out" "$work/linedrop.stdout"' run_linedrop
best_of uniq 'rm -f "$work/uniq.out"' run_uniq
best_of cat_devnull ':' run_cat_null
best_of cat_copy 'rm -f "$work/cat.out"' run_cat_copy

if ! cmp "$work/ld/LINEDROP.out" "$work/uniq.out"; then
  echo "bench_linedrop: FAILED: LINEDROP.out differs from the output of uniq" >&2
  exit 1
fi
echo "Check: LINEDROP.out equals the output of uniq ($(stat -c %s "$work/uniq.out") bytes)"

mib=$(awk -v s="$size" 'BEGIN { printf "%.0f", s / 1048576 }')
echo "Results for a $mib MiB log ($size bytes):"
printf '  linedrop           %8s s\n' "${best[linedrop]}"
printf '  uniq               %8s s\n' "${best[uniq]}"
printf '  cat >/dev/null     %8s s\n' "${best[cat_devnull]}"
printf '  cat >file          %8s s\n' "${best[cat_copy]}"
printf '  uniq / linedrop           %s\n' "$(ratio "${best[uniq]}" "${best[linedrop]}")"
printf '  linedrop / cat(devnull)   %s\n' "$(ratio "${best[linedrop]}" "${best[cat_devnull]}")"
printf '  linedrop / cat(copy)      %s\n' "$(ratio "${best[linedrop]}" "${best[cat_copy]}")"
