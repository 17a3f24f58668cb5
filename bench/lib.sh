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
