#!/usr/bin/env bash
# scripts/wine-test.sh PROGRAM [ARGUMENT...]: runs one Windows test program
# under wine, as ctest's emulator for the Windows build. wine fails now and
# then, about once in some thousand starts, to start a program at all: it
# prints nothing and the start counts as failed. A test program always
# prints its first line at once (GoogleTest's "Running main() from ..."),
# so a run that failed without a word of its own is such a start, and is
# tried again, three tries in all; a program that started is never run
# twice. Standard error names each start tried again.
set -uo pipefail
output=$(mktemp)
trap 'rm -f "$output"' EXIT
for try in 1 2 3; do
  wine "$@" >"$output" 2>&1
  status=$?
  if ((status == 0)) || grep -q '^Running main() from' "$output" || ((try == 3)); then
    break
  fi
  echo "wine-test.sh: $1 did not start (status $status), trying again" >&2
done
cat "$output"
exit "$status"
