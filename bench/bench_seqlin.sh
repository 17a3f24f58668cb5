#!/bin/bash
# Times seqlin against the system sort in byte order on one input file:
# best of 3 runs of each, by the wall clock, then checks that both wrote the
# same lines in the same order.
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
[ -x "$seqlin" ] || { echo "no seqlin in $bin" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# best_of_3 OUTPUT COMMAND...: runs COMMAND with the input on standard
# input and OUTPUT as standard output; prints the shortest of 3 wall times.
best_of_3() {
  local output=$1
  shift
  local best="" start end
  for _ in 1 2 3; do
    start=$(date +%s.%N)
    "$@" <"$input" >"$output"
    end=$(date +%s.%N)
    best=$(awk -v s="$start" -v e="$end" -v b="$best" \
      'BEGIN { t = e - s; if (b == "" || t < b) b = t; printf "%.3f", b }')
  done
  echo "$best"
}

seqlin_time=$(best_of_3 "$work/seqlin.out" "$seqlin")
sort_time=$(LC_ALL=C best_of_3 "$work/sort.out" sort)

printf 'input:  %s (%s bytes)\n' "$input" "$(wc -c <"$input")"
printf 'seqlin: %s s\n' "$seqlin_time"
printf 'sort:   %s s\n' "$sort_time"
awk -v a="$seqlin_time" -v b="$sort_time" 'BEGIN { printf "ratio:  %.2f (seqlin / sort)\n", a / b }'

# sort keeps each CR as the last byte of its line, which puts a line before
# its own extensions by bytes below CR (TAB, for one); with the CRs taken
# out and sort's lines put in order again, both must be the same.
tr -d '\r' <"$work/seqlin.out" >"$work/seqlin.lines"
tr -d '\r' <"$work/sort.out" | LC_ALL=C sort >"$work/sort.lines"
if cmp -s "$work/seqlin.lines" "$work/sort.lines"; then
  echo "check:  same lines in the same order"
else
  echo "check:  the outputs differ" >&2
  exit 1
fi
