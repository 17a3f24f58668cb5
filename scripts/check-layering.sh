#!/usr/bin/env bash
# scripts/check-layering.sh [ROOT]: checks the include rules that
# ARCHITECTURE.md states, over the sources below ROOT (default: this tree),
# and fails naming every include that breaks one:
#   - an include in quotes names its file from the source root;
#   - a program (logsan, linedrop, seqlin, doscmd) includes its own folder
#     and common/ only, never another program;
#   - common/ includes common/ only; outside common/host/ it takes of the
#     host layer its headers only, never a host's own header (*_posix.h,
#     *_win32.h);
#   - common/host/ includes common/host/ only, but for the one exception
#     below; a host's own header is included by that host's sources only;
#   - a system header (an angle include that is not the C++ standard
#     library's) is included by the host sources (*_posix.cpp, *_win32.cpp)
#     only, and by the files of the allowed list below;
#   - a platform conditional (_WIN32, __linux__ and the like) stands in
#     common/host/ only;
#   - the bench helpers include nothing of the project.
# tests/ and fuzz/ sit on top: they may include anything.
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)
cd "$root"

# Includes outside the rules, each with the reason it is allowed.
#   file_posix.cpp: the case-insensitive lookup of names uses the letter
#     rules of the run-time, which are a header of plain functions.
#   byte_marks.cpp: the compiler's vector instructions, for every host.
#   fingerprint.cpp: the hashes of the repair, from libxxhash.
allowed=(
  "common/host/file_posix.cpp common/letter_case.h"
  "common/host/byte_marks.cpp <immintrin.h>"
  "logsan/fingerprint.cpp <xxhash.h>"
)

programs="logsan linedrop seqlin doscmd"
failures=0

fail() {
  echo "check-layering: $1: $2" >&2
  failures=$((failures + 1))
}

is_allowed() {
  local entry
  for entry in "${allowed[@]}"; do
    [[ $entry == "$1 $2" ]] && return 0
  done
  return 1
}

# Every include and conditional of the sources, as "file:line".
while IFS= read -r match; do
  file=${match%%:*}
  line=${match#*:}
  top=${file%%/*}
  in_host=0
  [[ $file == common/host/* ]] && in_host=1
  if [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
    target=${BASH_REMATCH[1]}
    if [[ $top == bench ]]; then
      [[ $target == bench/* ]] || fail "$file" "the bench helpers include nothing of the project: \"$target\""
    fi
    [[ -f $target ]] || { fail "$file" "\"$target\" is no path from the source root"; continue; }
    is_allowed "$file" "$target" && continue
    target_top=${target%%/*}
    case $top in
    logsan | linedrop | seqlin | doscmd)
      [[ $target_top == "$top" || $target_top == common ]] ||
        fail "$file" "a program includes its own folder and common/ only: \"$target\""
      ;;
    common)
      [[ $target_top == common ]] || fail "$file" "common/ includes no program: \"$target\""
      if ((in_host)); then
        [[ $target == common/host/* ]] ||
          fail "$file" "the host layer includes common/host/ only: \"$target\""
      fi
      ;;
    esac
    if [[ $target == *_posix.h ]]; then
      [[ $file == common/host/*_posix.cpp ]] ||
        fail "$file" "\"$target\" is the POSIX host's own header"
    elif [[ $target == *_win32.h ]]; then
      [[ $file == common/host/*_win32.cpp ]] ||
        fail "$file" "\"$target\" is the Windows host's own header"
    fi
  elif [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
    target=${BASH_REMATCH[1]}
    # The C++ standard library's headers have neither a dot nor a folder.
    [[ $target =~ ^[a-z_0-9]+$ ]] && continue
    [[ $top == bench ]] && continue
    [[ $file == common/host/*_posix.cpp || $file == common/host/*_win32.cpp ]] && continue
    is_allowed "$file" "<$target>" && continue
    fail "$file" "a system header outside the host sources: <$target>"
  elif [[ $line =~ (_WIN32|_WIN64|__linux__|__APPLE__|__unix__|__MINGW32__|__MINGW64__|_MSC_VER|__CYGWIN__) ]]; then
    [[ $file == common/host/* || $top == bench ]] ||
      fail "$file" "a platform conditional outside common/host/: ${line#"${line%%[![:space:]]*}"}"
  fi
done < <(find common logsan linedrop seqlin doscmd bench -type f \( -name '*.h' -o -name '*.cpp' \) -print0 |
  sort -z | xargs -0 grep -H -E '^[[:space:]]*#[[:space:]]*(include|if|ifdef|ifndef|elif)' || true)

if ((failures > 0)); then
  echo "check-layering: $failures include(s) break the layering that ARCHITECTURE.md states" >&2
  exit 1
fi
echo "check-layering: every include keeps the layering that ARCHITECTURE.md states"
