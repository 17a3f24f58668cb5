#!/usr/bin/env bash
# Times seqlin on one given input file against the system sort in byte
# order and against a plain copy: best of RUNS runs of each (default 3),
# by the wall clock, each into a fresh output file after a sync, then
# checks that seqlin and sort wrote the same lines in the same order.
# bench_all.sh times seqlin on generated logs; this one takes any file.
#
#   bench_seqlin.sh FILE [BIN_DIR]
#
# FILE is text with CR LF line ends. BIN_DIR holds the built seqlin
# (default: build/release/bin of this tree). The outputs and the
# temporary files of both sorters go to a new folder under
# ${TMPDIR:-/tmp}, removed at the end.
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
export LC_ALL=C
export TMPDIR=$work/tmp
mkdir "$TMPDIR"
runs=${RUNS:-3}
cores=$(nproc)

run_cat() { cat "$input" >"$work/cat.out"; }
run_seqlin() { "$seqlin" "$@" <"$input" >"$work/seqlin.out"; }
run_sort() { sort "$@" <"$input" >"$work/sort.out"; }
fresh() { echo "rm -f \"\$work/$1.out\"; sync"; }

# The file in the page cache before anything is timed.
cat "$input" >/dev/null

echo "Timing, best of $runs (wall clock):"
best_of cat "$(fresh cat)" run_cat
best_of seqlin "$(fresh seqlin)" run_seqlin
same_sorted_lines "$work/seqlin.out" <(sort --parallel="$cores" <"$input") || {
  echo "check:  seqlin and sort order the lines differently" >&2
  exit 1
}
best_of seqlin_1 "$(fresh seqlin)" run_seqlin -t 1
best_of sort "$(fresh sort)" run_sort --parallel="$cores"
best_of sort_1 "$(fresh sort)" run_sort --parallel=1
same_sorted_lines "$work/seqlin.out" "$work/sort.out" || {
  echo "check:  seqlin -t 1 and sort order the lines differently" >&2
  exit 1
}

printf 'input:  %s (%s bytes), %s cores\n' "$input" "$(wc -c <"$input")" "$cores"
printf '%-40s %8s %8s %6s  goal\n' "" ours theirs ratio
row() { printf '%-40s %8s %8s %6s  %s\n' "$1" "$2" "$3" "$4" "$5"; }
row "seqlin / cat f >out" "${best[seqlin]}" "${best[cat]}" \
  "$(ratio "${best[seqlin]}" "${best[cat]}")" "<= 2.2"
row "sort --parallel=$cores / seqlin" "${best[seqlin]}" "${best[sort]}" \
  "$(ratio "${best[sort]}" "${best[seqlin]}")" ">= 5"
row "sort --parallel=1 / seqlin -t 1" "${best[seqlin_1]}" "${best[sort_1]}" \
  "$(ratio "${best[sort_1]}" "${best[seqlin_1]}")" ">= 3"
echo "check:  same lines in the same order"
