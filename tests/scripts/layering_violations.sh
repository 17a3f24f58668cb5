#!/usr/bin/env bash
# check-layering.sh on a copy of the sources: it passes on the copy as it
# is, and fails naming the file for each violation planted on its own: a
# program that includes another, common/ that includes a program, the host
# layer that includes the run-time above it, a host's own header outside
# that host, a system header outside the host sources, a platform
# conditional outside common/host/, an include that does not name its file
# from the source root.
set -uo pipefail
source_root=$1
script=$source_root/scripts/check-layering.sh
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
copy=$scratch/tree
mkdir "$copy"
for folder in common logsan linedrop seqlin doscmd bench; do
  cp -r "$source_root/$folder" "$copy/"
done
bash "$script" "$copy" >/dev/null 2>"$scratch/err" || {
  echo "check-layering fails on the sources as they are:"
  cat "$scratch/err"
  exit 1
}
status=0
plant() {
  local file=$1 text=$2
  rm -rf "$scratch/planted"
  cp -r "$copy" "$scratch/planted"
  printf '%s\n' "$text" >"$scratch/planted/$file"
  if bash "$script" "$scratch/planted" >/dev/null 2>"$scratch/err"; then
    echo "not caught: $file with $text"
    status=1
  elif ! grep -q "check-layering: $file: " "$scratch/err"; then
    echo "caught without naming $file: $(cat "$scratch/err")"
    status=1
  fi
}
plant logsan/planted.cpp '#include "linedrop/linedrop.h"'
plant common/planted.cpp '#include "logsan/logsan.h"'
plant common/host/planted.h '#include "common/console.h"'
plant common/planted.cpp '#include "common/host/errno_posix.h"'
plant common/host/planted_win32.cpp '#include "common/host/errno_posix.h"'
plant seqlin/planted.cpp '#include <unistd.h>'
plant common/planted.h '#include <windows.h>'
plant doscmd/planted.cpp '#if defined(_WIN32)'
plant linedrop/planted.cpp '#include "channels.h"'
plant bench/planted.cpp '#include "common/channels.h"'
exit $status
