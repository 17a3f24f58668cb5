#!/usr/bin/env bash
# scripts/skipped-tests.sh BUILD_DIR...: lists every test that the last
# ctest run in each build folder skipped, with the reason it gave (the lines
# after GoogleTest's "Skipped"), and how many there were.
set -euo pipefail
total=0
for build in "$@"; do
  log=$build/Testing/Temporary/LastTest.log
  [[ -f $log ]] || continue
  skipped=$(awk -v build="$build" '
    /^[0-9]+\/[0-9]+ Test: / { name = $3 }
    /: Skipped$/ { reason = ""; collecting = 1; next }
    collecting && /^\[  SKIPPED \]/ {
      collecting = 0
      sub(/^ +/, "", reason)
      printf "  %s (%s): %s\n", name, build, reason == "" ? "no reason given" : reason
      next
    }
    collecting && NF { reason = reason " " $0 }
  ' "$log")
  [[ -n $skipped ]] || continue
  echo "$skipped"
  total=$((total + $(grep -c '' <<<"$skipped")))
done
if ((total == 0)); then
  echo "No test was skipped."
else
  echo "$total test(s) skipped, for the reasons above."
fi
