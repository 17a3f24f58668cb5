#!/usr/bin/env bash
# Times seqlin against the system sort in byte order on one given input
# file: best of RUNS runs of each (default 3), by the wall clock, then
# checks that both wrote the same lines in the same order. bench_all.sh
# times seqlin on generated logs; this one takes any file.
#
#   bench_seqlin.sh FILE [BIN_DIR]
#
# FILE is text with CR LF line ends. BIN_DIR holds the built seqlin
# (default: build/release/bin of this tree).
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 FILE [BIN_DIR]" >&2
  exit 2
fi
input=$1
bin=${2:-$(dirname "$0")/../build/release/bin}
seqlin=$bin/seqlin
[ -r "$input" ] || { echo "cannot read $input" >&2; exit 2; }
source "$(dirname "$0")/lib.sh"
require_tools "$bin" seqlin
make_work_dir
runs=${RUNS:-3}

run_seqlin() { "$seqlin" <"$input" >"$work/seqlin.out"; }
run_sort() { LC_ALL=C sort <"$input" >"$work/sort.out"; }

echo "Timing, best of $runs (wall clock):"
best_of seqlin ':' run_seqlin
best_of sort ':' run_sort

printf 'input:  %s (%s bytes)\n' "$input" "$(wc -c <"$input")"
printf 'seqlin: %s s\n' "${best[seqlin]}"
printf 'sort:   %s s\n' "${best[sort]}"
printf 'ratio:  %s (seqlin / sort)\n' "$(ratio "${best[seqlin]}" "${best[sort]}")"

if same_sorted_lines "$work/seqlin.out" "$work/sort.out"; then
  echo "check:  same lines in the same order"
else
  echo "check:  the outputs differ" >&2
  exit 1
fi
