#!/usr/bin/env bash
# The team's speed goals in one run. Generates the logs once, times our
# tools and the classic tools (GNU sort, uniq, cat and awk) on the same
# files, checks that both sides give the same bytes, and prints every goal
# as a ratio measured in this run, with the goal beside it and PASS or MISS.
#
#   bench/bench_all.sh [BIN_DIR [WORK_DIR]]
#
# BIN_DIR holds the built programs and the helpers genlog and peakrss
# (default build/release/bin); WORK_DIR is where the script makes and
# removes its folder (default ${TMPDIR:-/tmp}). Nothing is built here.
#
# Environment (sizes in bytes, or with K, M or G for powers of 1024):
#   SIZE      the logs that are timed (default 1G)
#   BIG_SIZE  the log that seqlin sorts on a small memory budget
#             (default 4 x SIZE)
#   BUDGET    that budget, seqlin -m (default BIG_SIZE / 16: 256M for 4G)
#   RUNS      timed runs of each command; the best counts (default 3)
#   ONLY      the groups to run, of: logsan seqlin memory linedrop
#             (default all four)
#
# Every tool, ours and the classic ones, runs with LC_ALL=C on a warm page
# cache; the time is the wall clock. Exit status 0 when every check passed,
# whatever the goals say; 1 when a check or a command failed; 2 when a
# program is missing or an argument is wrong.

set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"

bin_dir=$(cd "${1:-build/release/bin}" && pwd)
size=$(bytes_of "${SIZE:-1G}")
big_size=$(bytes_of "${BIG_SIZE:-$((4 * size))}")
budget=$(bytes_of "${BUDGET:-$((big_size / 16))}")
runs=${RUNS:-3}
groups=${ONLY:-logsan seqlin memory linedrop}
cores=$(nproc)
report=$here/order_report.awk

for group in $groups; do
  case $group in
  logsan | seqlin | memory | linedrop) ;;
  *)
    echo "$script: unknown group in ONLY: $group" >&2
    exit 2
    ;;
  esac
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "$script: RUNS is not a count: $runs" >&2; exit 2; }
require_tools "$bin_dir" genlog peakrss logsan doscmd seqlin linedrop

export LC_ALL=C
# logsan finds doscmd beside itself when no COMSPEC names an interpreter.
unset COMSPEC

make_work_dir "${2:-}"
# sort and seqlin put their temporary files into the work folder.
export TMPDIR=$work/tmp
mkdir "$TMPDIR"

die() {
  echo "$script: FAILED: $*" >&2
  exit 1
}
# last_lines DIR: the end of DIR.console, for a message (the work folder
# goes when the script ends).
last_lines() { printf '\n--- the last lines of %s:\n%s' "$1.console" "$(tail -n 4 "$1.console" | tr -d '\r')"; }
wants() { [[ " $groups " == *" $1 "* ]]; }
started=$(now)

# ---------------------------------------------------------------------------
# The commands. A log folder holds the big log as a.orv and a small z.orv:
# logsan checks every *.orv file but the last in byte order of names.

# new_folder DIR
new_folder() {
  mkdir -p "$1"
  "$bin_dir/genlog" "$1/z.orv" 4096 2
}

# new_log_folder DIR COUNT SIZE: COUNT clean logs of SIZE bytes each, as
# l000.orv, l001.orv, ..., each from a seed of its own.
new_log_folder() {
  local i
  mkdir -p "$1"
  for ((i = 0; i < $2; ++i)); do
    "$bin_dir/genlog" "$1/$(printf 'l%03d.orv' "$i")" "$3" $((i + 1))
  done
}

# restore DIR SOURCE: DIR/a.orv a fresh copy of SOURCE, no files of an
# earlier run, and nothing waiting to be written to the disk.
restore() {
  rm -f "$1/a.orv" "$1"/logsan.* "$1/seqlin.out" "$1"/LINEDROP.* "$1/t"
  cp "$2" "$1/a.orv"
  sync
}

# Each command of a folder DIR writes its console into DIR.console. Standard
# input from /dev/null: a console there would make the tools wait for a key
# after a failure.
run_logsan() { (cd "$1" && "$bin_dir/logsan" </dev/null >"$1.console"); }

# The check alone. logsan always repairs a file with regressions; here it
# runs with a stand-in interpreter that runs doscmd for the listing and
# does nothing for the repair's commands, so that logsan refuses the
# repair, says so and ends with status 1. The time holds logsan's start,
# the listing, the check of a.orv with its console lines and logsan.err,
# and what the repair does before it refuses: one more read of a.orv (the
# record of what it holds before the sort) and a look for seqlin.out.
make_stand_in() {
  cat >"$work/check_only.sh" <<EOF
#!/bin/sh
case \$2 in
dir*) exec "$bin_dir/doscmd" /C "\$2" ;;
esac
exit 0
EOF
  chmod +x "$work/check_only.sh"
}
run_check() {
  local status=0
  (cd "$1" && COMSPEC="$work/check_only.sh" "$bin_dir/logsan" </dev/null >"$1.console") ||
    status=$?
  ((status == 1))
}

# logsan --check, which lists the folder itself and writes nothing; and the
# line count of the same logs, one wc -l for a log and for a folder eight
# logs to each of as many wc -l at once as there are cores.
run_check_only() { (cd "$1" && "$bin_dir/logsan" --check </dev/null >"$1.console"); }
run_wc() { wc -l "$1" >/dev/null; }
run_wc_folder() { (cd "$1" && ls | xargs -P "$cores" -n 8 wc -l >/dev/null); }

# The classic way: the awk report, then sort | uniq over the log, and the
# repaired log flushed to the disk, as logsan's copy flushes it.
run_report() { (cd "$1" && awk -f "$report" a.orv >"$1.console"); }
run_classic() {
  (cd "$1" && awk -f "$report" a.orv >"$1.console" && sort a.orv | uniq >t && cp t a.orv && sync a.orv)
}

# run_seqlin INPUT [OPTION...], run_sort INPUT [OPTION...]
run_seqlin() { "$bin_dir/seqlin" "${@:2}" <"$1" >"$work/seqlin.out"; }
run_sort() { sort "${@:2}" <"$1" >"$work/sort.out"; }

run_cat_null() { cat "$1" >/dev/null; }
# warm FILE...: one untimed read puts the files into the page cache.
warm() { cat "$@" >/dev/null; }
run_cat_copy() { cat "$1" >"$work/cat.out"; }
run_uniq() { uniq "$1" >"$work/uniq.out"; }
# linedrop without a name filters the LINEDROP.inp of its folder into
# LINEDROP.out: the filter of a repair, without the staging copy.
run_linedrop() { (cd "$1" && "$bin_dir/linedrop" </dev/null >"$1.console"); }

# ---------------------------------------------------------------------------
# The checks.

# same_report LOGSAN_DIR AWK_DIR: the same logsan.err, and logsan's console
# from the name a.orv on starts with the console of the awk report.
same_report() {
  cmp -s "$1/logsan.err" "$2/logsan.err" ||
    die "logsan.err of logsan ($1) and of the awk report ($2) differ"
  local from
  from=$(grep -abo -m1 -F 'a.orv ' "$1.console" | head -n1 | cut -d: -f1)
  if [[ -z $from ]] ||
    ! cmp -s -n "$(stat -c %s "$2.console")" "$2.console" <(tail -c +$((from + 1)) "$1.console"); then
    die "the console lines of logsan ($1) and of the awk report ($2) differ"
  fi
}

# refused DIR SOURCE: logsan ended on the refused repair, not on a failure
# of its own, and left a.orv as it was.
refused() {
  grep -aqF "a.orv nicht repariert (Sortierung unvollst" "$1.console" ||
    die "the check-only run of logsan did not end on the refused repair$(last_lines "$1")"
  cmp -s "$1/a.orv" "$2" || die "the check-only run of logsan changed a.orv"
}

# same_repair LOGSAN_DIR CLASSIC_DIR
same_repair() {
  cmp -s "$1/a.orv" "$2/a.orv" ||
    die "the a.orv that logsan repaired differs from the output of sort | uniq"
}

# seqlin_has_threads: the -t option is there.
seqlin_has_threads() { "$bin_dir/seqlin" -t 1 </dev/null >/dev/null 2>&1; }

# The awk report needs an awk whose RS may be a string of two bytes, and it
# has to write logsan's number text.
check_awk() {
  local got
  got=$(printf 'a\r\nb\rc\r\n\r\nd' | awk 'BEGIN { RS = "\r\n" } { printf "%s|", $0 }')
  [[ $got == $'a|b\rc||d|' ]] ||
    die "$(readlink -f "$(command -v awk)") does not split records at CR LF"
  got=$(awk -f "$report" -v digits_of="9999999 10000000 10000005 16777216 99999995")
  [[ $got == "9999999 1E+07 1.000001E+07 1.677722E+07 1E+08 " ]] ||
    die "the awk report writes wrong line numbers: $got"
}

# check_small: every comparison of the timed runs, on a small merged log
# and a shuffled copy, before anything is timed.
check_small() {
  local dir=$work/small log=$work/small/merged.log shuffled=$work/small/shuffled.log
  mkdir -p "$dir"
  "$bin_dir/genlog" --merged "$log" 4194304 1
  "$bin_dir/genlog" --merged --shuffled "$shuffled" 4194304 1
  new_folder "$dir/logsan"
  new_folder "$dir/awk"

  restore "$dir/logsan" "$log"
  run_check "$dir/logsan" || die "the check-only run of logsan failed$(last_lines "$dir/logsan")"
  refused "$dir/logsan" "$log"
  restore "$dir/awk" "$log"
  run_report "$dir/awk"
  same_report "$dir/logsan" "$dir/awk"

  restore "$dir/logsan" "$log"
  run_logsan "$dir/logsan" || die "logsan failed$(last_lines "$dir/logsan")"
  restore "$dir/awk" "$log"
  run_classic "$dir/awk"
  same_report "$dir/logsan" "$dir/awk"
  same_repair "$dir/logsan" "$dir/awk"

  local input options
  for input in "$log" "$shuffled"; do
    run_sort "$input"
    for options in "" "-t 1"; do
      [[ -z $options ]] || seqlin_has_threads || continue
      # shellcheck disable=SC2086 # the options are words
      run_seqlin "$input" $options || die "seqlin $options failed"
      same_sorted_lines "$work/seqlin.out" "$work/sort.out" ||
        die "seqlin $options and sort order the lines of $input differently"
    done
  done
  rm -rf "$dir"
  echo "Checks on a small merged log: the awk report writes what logsan's check writes;"
  echo "logsan's repair gives what sort | uniq gives; seqlin$(seqlin_has_threads && echo " (and -t 1)")" \
    "sorts as sort does."
}

# reference: the lines of the merged log (and so of the shuffled one) as
# sort orders them, made once, untimed.
reference() {
  if [[ ! -e $work/merged.sorted ]]; then
    sort --parallel="$cores" <"$merged" >"$work/merged.sorted"
  fi
}

# ---------------------------------------------------------------------------
# The table of goals. add_row WORK OURS REFERENCE RATIO OP GOAL [OK [NOTE]]:
# PASS when RATIO OP GOAL holds and OK (default yes) is yes.

rows=()
add_row() {
  local verdict
  verdict=$(awk -v r="$4" -v op="$5" -v g="$6" 'BEGIN {
    if (r !~ /^[0-9.]+$/) print "n/a"
    else if ((op == "<=" && r + 0 <= g + 0) || (op == ">=" && r + 0 >= g + 0)) print "PASS"
    else print "MISS" }')
  [[ $verdict != PASS || ${7:-yes} == yes ]] || verdict=MISS
  rows+=("$(printf '%-52s %10s %10s %6s  %s %-5s %-4s  %s' "$1" "$2" "$3" "$4" "$5" "$6" "$verdict" "${8:-}")")
}
seconds() { [[ $1 == n/a ]] && echo n/a || echo "$1 s"; }

# ---------------------------------------------------------------------------
# The groups.

bench_logsan() {
  local ours=$work/ours theirs=$work/theirs clean_dir=$work/clean
  new_folder "$ours"
  new_folder "$theirs"
  new_folder "$clean_dir"
  ln "$clean" "$clean_dir/a.orv"

  echo "logsan on the merged log, check and repair, against the awk report and sort | uniq:"
  best_of logsan 'restore "$ours" "$merged"' run_logsan "$ours"
  best_of classic 'restore "$theirs" "$merged"' run_classic "$theirs"
  same_report "$ours" "$theirs"
  same_repair "$ours" "$theirs"

  echo "logsan's check alone on the merged log, against the awk report:"
  best_of check 'restore "$ours" "$merged"' run_check "$ours"
  best_of awk_report 'restore "$theirs" "$merged"' run_report "$theirs"
  refused "$ours" "$merged"
  same_report "$ours" "$theirs"

  echo "logsan's check of the clean log, against cat >/dev/null:"
  warm "$clean"
  best_of check_clean 'rm -f "$clean_dir"/logsan.*; sync' run_logsan "$clean_dir"
  [[ ! -e $clean_dir/logsan.err && ! -e $clean_dir/seqlin.out ]] ||
    die "logsan found regressions in the clean log"
  best_of cat_devnull ':' run_cat_null "$clean"

  add_row "logsan run, merged (check+repair) / classic" "$(seconds "${best[logsan]}")" \
    "$(seconds "${best[classic]}")" "$(ratio "${best[logsan]}" "${best[classic]}")" "<=" 0.35 yes \
    "classic: awk report; sort | uniq >t && cp t f && sync f"
  add_row "check alone, merged: awk report / check" "$(seconds "${best[check]}")" \
    "$(seconds "${best[awk_report]}")" "$(ratio "${best[awk_report]}" "${best[check]}")" ">=" 2
  add_row "check of a clean log / cat f >/dev/null" "$(seconds "${best[check_clean]}")" \
    "$(seconds "${best[cat_devnull]}")" "$(ratio "${best[check_clean]}" "${best[cat_devnull]}")" \
    "<=" 1.5

  echo "logsan --check of the clean log, against wc -l of it:"
  best_of check_one ':' run_check_only "$clean_dir"
  best_of wc_one ':' run_wc "$clean"
  local folder=$work/folder logs=100
  echo "logsan --check of a folder of $logs clean logs of $(mib $((size / logs))) MiB, against" \
    "ls | xargs -P $cores -n 8 wc -l:"
  new_log_folder "$folder" "$logs" $((size / logs))
  warm "$folder"/*.orv
  best_of check_folder ':' run_check_only "$folder"
  [[ $(find "$folder" -type f | wc -l) == "$logs" ]] || die "logsan --check wrote into the folder"
  best_of wc_folder ':' run_wc_folder "$folder"
  add_row "check of a clean log / wc -l, $cores cores" "$(seconds "${best[check_one]}")" \
    "$(seconds "${best[wc_one]}")" "$(ratio "${best[check_one]}" "${best[wc_one]}")" "<=" 1
  add_row "check of $logs logs / xargs -P $cores wc -l" "$(seconds "${best[check_folder]}")" \
    "$(seconds "${best[wc_folder]}")" "$(ratio "${best[check_folder]}" "${best[wc_folder]}")" \
    "<=" 2
  rm -rf "$ours" "$theirs" "$clean_dir" "$folder" "$ours.console" "$theirs.console" \
    "$clean_dir.console" "$folder.console"
}

bench_seqlin() {
  local threads=no name input kind sorted=$work/merged.sorted
  seqlin_has_threads && threads=yes
  reference
  for kind in merged shuffled; do
    input=${!kind}
    warm "$input"
    echo "seqlin on the $kind log against sort, one thread on both sides:"
    if [[ $threads == yes ]]; then
      best_of "seqlin_1_$kind" 'rm -f "$work/seqlin.out"; sync' run_seqlin "$input" -t 1
      same_sorted_lines "$work/seqlin.out" "$sorted" || die "seqlin -t 1 sorts the $kind log wrongly"
    else
      best["seqlin_1_$kind"]=n/a
      echo "  seqlin -t 1: the option is not there yet"
    fi
    best_of "sort_1_$kind" 'rm -f "$work/sort.out"; sync' run_sort "$input" --parallel=1
    echo "seqlin on the $kind log against sort, all $cores cores on both sides:"
    best_of "seqlin_n_$kind" 'rm -f "$work/seqlin.out"; sync' run_seqlin "$input"
    same_sorted_lines "$work/seqlin.out" "$sorted" || die "seqlin sorts the $kind log wrongly"
    best_of "sort_n_$kind" 'rm -f "$work/sort.out"; sync' run_sort "$input" --parallel="$cores"
  done
  # The floor of a sort that writes a new file: copying the merged log.
  echo "cat of the merged log into a new file:"
  best_of cat_merged 'rm -f "$work/cat.out"; sync' run_cat_copy "$merged"
  rm -f "$work/seqlin.out" "$work/sort.out" "$work/cat.out"
  add_row "seqlin, merged: seqlin / cat f >out, $cores cores" "$(seconds "${best[seqlin_n_merged]}")" \
    "$(seconds "${best[cat_merged]}")" "$(ratio "${best[seqlin_n_merged]}" "${best[cat_merged]}")" \
    "<=" 2.2
  # The merged log is the one a repair sorts: its goals are the higher.
  local one_goal many_goal
  for kind in merged shuffled; do
    one_goal=2 many_goal=2
    [[ $kind == merged ]] && one_goal=3 many_goal=5
    name="seqlin -t 1, $kind: sort --parallel=1 / seqlin"
    add_row "$name" "$(seconds "${best[seqlin_1_$kind]}")" "$(seconds "${best[sort_1_$kind]}")" \
      "$(ratio "${best[sort_1_$kind]}" "${best[seqlin_1_$kind]}")" ">=" "$one_goal" yes \
      "$([[ $threads == yes ]] || echo "seqlin has no -t yet")"
    add_row "seqlin, $kind: sort --parallel=$cores / seqlin" "$(seconds "${best[seqlin_n_$kind]}")" \
      "$(seconds "${best[sort_n_$kind]}")" "$(ratio "${best[sort_n_$kind]}" "${best[seqlin_n_$kind]}")" \
      ">=" "$many_goal"
  done
}

# peak PEAK_FILE: sets kib, seen_files and seen_bytes from peakrss's report.
peak() { read -r kib seen_files seen_bytes <"$1"; }

bench_memory() {
  local tmp=$work/tmp-memory kib seen_files seen_bytes left in_memory note start end
  reference
  echo "seqlin's peak memory on the merged log ($(mib "$size") MiB), default budget:"
  mkdir "$tmp"
  TMPDIR=$tmp "$bin_dir/peakrss" --watch "$tmp" "$work/peak" "$bin_dir/seqlin" \
    <"$merged" >"$work/seqlin.out" || die "seqlin failed on the merged log"
  peak "$work/peak"
  same_sorted_lines "$work/seqlin.out" "$work/merged.sorted" || die "seqlin sorts the merged log wrongly"
  left=$(find "$tmp" -mindepth 1 | wc -l)
  in_memory=yes
  note="in memory, no temporary file"
  if ((seen_files != 0 || left != 0)); then
    in_memory=no
    note="used temporary files (up to $seen_files, $(mib "$seen_bytes") MiB)"
  fi
  echo "  peak RSS $((kib / 1024)) MiB; $note"
  add_row "seqlin memory, merged: peak RSS / input" "$((kib / 1024)) MiB" "$(mib "$size") MiB" \
    "$(ratio "$kib" "$((size / 1024))")" "<=" 1.5 "$in_memory" "$note"
  rm -rf "$tmp" "$work/seqlin.out"

  echo "seqlin -m $(mib "$budget")M on a merged log of $(mib "$big_size") MiB:"
  mkdir "$tmp"
  start=$(now)
  TMPDIR=$tmp "$bin_dir/peakrss" --watch "$tmp" "$work/peak" "$bin_dir/seqlin" -m "$budget" \
    <"$big" >"$work/seqlin.out" || die "seqlin -m $budget failed"
  end=$(now)
  peak "$work/peak"
  left=$(find "$tmp" -mindepth 1 | wc -l)
  sort --parallel="$cores" <"$big" >"$work/big.sorted"
  same_sorted_lines "$work/seqlin.out" "$work/big.sorted" || die "seqlin -m $budget sorts wrongly"
  note="took $(elapsed "$start" "$end") s; temporary files up to $seen_files, $(mib "$seen_bytes") MiB; $left left after"
  echo "  peak RSS $((kib / 1024)) MiB; $note"
  add_row "seqlin -m $(mib "$budget")M, $(mib "$big_size") MiB: peak RSS / budget" \
    "$((kib / 1024)) MiB" "$(mib "$budget") MiB" "$(ratio "$kib" "$((budget / 1024))")" "<=" 1.0 \
    "$( ((left == 0)) && echo yes || echo no)" "$note"
  rm -rf "$tmp" "$work/seqlin.out" "$work/big.sorted"
}

bench_linedrop() {
  local dir=$work/linedrop
  mkdir "$dir"
  # A hard link is the work file without a copy.
  ln "$clean" "$dir/LINEDROP.inp"
  echo "linedrop on the clean log against uniq and cat >file:"
  warm "$clean"
  best_of linedrop 'rm -f "$dir/LINEDROP.out"; sync' run_linedrop "$dir"
  best_of uniq 'rm -f "$work/uniq.out"; sync' run_uniq "$clean"
  best_of cat_copy 'rm -f "$work/cat.out"; sync' run_cat_copy "$clean"
  cmp -s "$dir/LINEDROP.out" "$work/uniq.out" || die "LINEDROP.out differs from the output of uniq"
  add_row "linedrop: uniq / linedrop" "$(seconds "${best[linedrop]}")" "$(seconds "${best[uniq]}")" \
    "$(ratio "${best[uniq]}" "${best[linedrop]}")" ">=" 5
  add_row "linedrop / cat f >out" "$(seconds "${best[linedrop]}")" "$(seconds "${best[cat_copy]}")" \
    "$(ratio "${best[linedrop]}" "${best[cat_copy]}")" "<=" 1.3
  rm -rf "$dir" "$dir.console" "$work/uniq.out" "$work/cat.out"
}

# ---------------------------------------------------------------------------
# The run.

echo "bench_all: logs of $(mib "$size") MiB, best of $runs, $cores cores, awk is" \
  "$(readlink -f "$(command -v awk)"), $(sort --version | head -n1)"
check_awk
make_stand_in
check_small

merged=$work/merged.log
shuffled=$work/shuffled.log
clean=$work/clean.log
big=$work/big.log
echo "Generating the logs of $(mib "$size") MiB:"
if wants logsan || wants seqlin || wants memory; then
  "$bin_dir/genlog" --merged "$merged" "$size" 1
  echo "  merged:   $(stat -c %s "$merged") bytes, $(wc -l <"$merged") lines," \
    "$(awk 'BEGIN { RS = "\r\n" } { s = substr($0, 1, 19) } p != "" && s < p { ++n } { p = s }
            END { print n + 0 }' "$merged") regressions"
fi
if wants seqlin; then
  "$bin_dir/genlog" --merged --shuffled "$shuffled" "$size" 1
  echo "  shuffled: the same lines in random order"
fi
if wants logsan || wants linedrop; then
  "$bin_dir/genlog" "$clean" "$size" 1
  echo "  clean:    $(stat -c %s "$clean") bytes, $(wc -l <"$clean") lines, no regression," \
    "a third of the lines repeat the one before"
fi
if wants memory; then
  "$bin_dir/genlog" --merged "$big" "$big_size" 1
  echo "  big:      merged, $(stat -c %s "$big") bytes"
fi

echo "Timing, best of $runs (wall clock):"
for group in logsan seqlin memory linedrop; do
  if wants "$group"; then
    "bench_$group"
  fi
done

echo
echo "Goals, measured in this run ($(mib "$size") MiB logs, best of $runs, $cores cores):"
printf '%-52s %10s %10s %6s  %-8s %-4s  %s\n' work ours reference ratio goal result note
printf '%s\n' "${rows[@]}"
echo "Total time of the bench: $(elapsed "$started" "$(now)") s"
