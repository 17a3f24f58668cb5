#!/usr/bin/env bash
# The Windows stage: cross-builds the programs and their Windows tests with
# mingw-w64 (warnings as errors) and runs the tests under wine, with wine's
# own cmd.exe as the interpreter. It installs what it needs with apt-get
# when it is missing, makes a wine prefix of its own in the build folder
# (WINDOWS_BUILD_DIR, default build/windows), and runs one wineserver for
# the whole stage, which it ends at the end. WINDOWS_JOBS (default: every
# processor) is how many compilers and tests run at once.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${WINDOWS_JOBS:-$(nproc)}
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "test-windows.sh: WINDOWS_JOBS must be a positive number, not '$jobs'" >&2
  exit 2
fi
# wine turns the names of the Unix file system into UTF-16 by the locale's
# character set: without a UTF-8 locale (LANG unset, as on a minimal
# system) a name with a letter beyond ASCII has no form there.
export LC_ALL=C.UTF-8

# mingw-w64's POSIX thread variant (std::thread), the 64-bit wine,
# GoogleTest's sources (package googletest) and xxhash.h for the build.
bash scripts/install-deps.sh cmake make libxxhash-dev g++-mingw-w64-x86-64-posix wine wine64 googletest

build=${WINDOWS_BUILD_DIR:-build/windows}
mkdir -p "$build"
export WINEPREFIX="$PWD/$build/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# wine finds the server of a prefix under TMPDIR: a server that runs for
# this prefix under another TMPDIR (one started by hand) would not be
# found, and a second one would start beside it. Each server works in the
# folder of its socket, TMPDIR/wine-XXXXXX/server-DEVICE-INODE.
if [[ -d $WINEPREFIX ]]; then
  ours=$(stat -c 'server-%D-' "$WINEPREFIX")$(printf '%x' "$(stat -c '%i' "$WINEPREFIX")")
  here=$(realpath -m "${TMPDIR:-/tmp}")
  for pid in $(pgrep -x 'wineserver(64)?' || true); do
    folder=$(readlink "/proc/$pid/cwd" 2>/dev/null || true)
    [[ ${folder##*/} == "$ours" ]] || continue
    root=$(dirname "$(dirname "$folder")")
    if [[ $root != "$here" ]]; then
      echo "test-windows.sh: a wineserver for $WINEPREFIX runs with TMPDIR=$root," \
        "this stage has TMPDIR=$here; end it (TMPDIR=$root wineserver -k) or use its TMPDIR" >&2
      exit 1
    fi
  done
  # A server of the same TMPDIR ends with its prefix.
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
fi

# A new prefix, without the Mono and Gecko installers. Its environment
# names the interpreter COMSPEC, as the programs look it up; wine spells
# it ComSpec, and a COMSPEC of the Unix environment does not reach them.
rm -rf "$WINEPREFIX"
wineboot -i </dev/null >/dev/null 2>&1
key='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
wine reg delete "$key" /v ComSpec /f </dev/null >/dev/null 2>&1
wine reg add "$key" /v COMSPEC /t REG_EXPAND_SZ /d '%SystemRoot%\system32\cmd.exe' /f \
  </dev/null >/dev/null 2>&1
# One server for all tests, started with its output going nowhere, and a
# first process that starts wine's helpers with the same: otherwise they
# hold the output of the first test open, and every test waits for the
# server to end.
wineserver -w
wineserver -p </dev/null >/dev/null 2>&1
trap 'wineserver -k || true' EXIT
wine cmd /c exit </dev/null >/dev/null 2>&1

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DLOGSAN_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "$build" -j"$jobs"
ctest --test-dir "$build" -j"$jobs" --output-on-failure --timeout 120
