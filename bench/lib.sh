# shellcheck shell=bash
# Shared by the bench scripts; sourced, not run. The sourcing script sets
# `runs` before it times anything.

script=$(basename "$0" .sh)

# require_tools BIN_DIR TOOL...: ends the script with status 2 when a tool
# is not built yet.
require_tools() {
  local dir=$1 tool
  shift
  for tool in "$@"; do
    if [[ ! -x "$dir/$tool" ]]; then
      echo "$script: $dir/$tool does not exist yet; build it first" >&2
      exit 2
    fi
  done
}

# make_work_dir [PARENT]: a new folder in PARENT (default ${TMPDIR:-/tmp})
# as $work, removed when the script ends.
make_work_dir() {
  local parent=${1:-${TMPDIR:-/tmp}}
  mkdir -p "$parent"
  work=$(mktemp -d "$(cd "$parent" && pwd)/$script.XXXXXX")
  trap 'rm -rf "$work"' EXIT
}

now() { date +%s.%N; }
# elapsed START END: the seconds from START to END (both from now), three decimals.
elapsed() { awk -v s="$1" -v e="$2" 'BEGIN { printf "%.3f", e - s }'; }

# best_of NAME CLEANUP COMMAND...: runs COMMAND $runs times after CLEANUP
# (untimed), prints every time and stores the smallest in best[NAME].
declare -A best
best_of() {
  local name=$1 cleanup=$2
  shift 2
  local i start end t min=""
  for ((i = 1; i <= runs; ++i)); do
    eval "$cleanup"
    start=$(now)
    "$@" || {
      local status=$?
      echo "$script: FAILED: $name exited with status $status" >&2
      exit 1
    }
    end=$(now)
    t=$(elapsed "$start" "$end")
    if [[ -z "$min" ]] || awk -v a="$t" -v b="$min" 'BEGIN { exit !(a < b) }'; then
      min=$t
    fi
    printf '  %-18s run %d: %s s\n' "$name" "$i" "$t"
  done
  best[$name]=$min
}

# ratio A B: A / B with two decimals; "n/a" when either is not a number.
ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN {
    if (a ~ /^[0-9.]+$/ && b ~ /^[0-9.]+$/ && b > 0) printf "%.2f", a / b; else print "n/a" }'
}

# bytes_of TEXT: a number of bytes, optionally with K, M or G (powers of 1024).
bytes_of() {
  local text=$1 power=0
  case $text in
  *[kK]) power=10 ;;
  *[mM]) power=20 ;;
  *[gG]) power=30 ;;
  esac
  ((power == 0)) || text=${text%?}
  if [[ ! $text =~ ^[0-9]+$ ]]; then
    echo "$script: not a size: $1" >&2
    exit 2
  fi
  echo $((text << power))
}

# mib BYTES: the size in MiB, rounded.
mib() { awk -v s="$1" 'BEGIN { printf "%.0f", s / 1048576 }'; }

# same_sorted_lines A B: true when A (written by seqlin) and B (written by
# sort) hold the same lines in the same order. sort keeps each CR as the
# last byte of its line, which puts a line before its own extensions by
# bytes below CR (TAB, for one); so where the files differ, the CRs are
# taken out and B's lines put in order again before they are compared.
same_sorted_lines() {
  cmp -s "$1" "$2" && return 0
  cmp -s <(tr -d '\r' <"$1") <(tr -d '\r' <"$2" | LC_ALL=C sort)
}
