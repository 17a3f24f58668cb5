# Timing shared by the bench scripts; sourced, not run.

now() { date +%s.%N; }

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
      echo "$(basename "$0" .sh): FAILED: $name exited with status $status" >&2
      exit 1
    }
    end=$(now)
    t=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }')
    if [[ -z "$min" ]] || awk -v a="$t" -v b="$min" 'BEGIN { exit !(a < b) }'; then
      min=$t
    fi
    printf '  %-16s run %d: %s s\n' "$name" "$i" "$t"
  done
  best[$name]=$min
}

# ratio A B: A / B with two decimals.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
