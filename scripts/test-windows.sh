#!/usr/bin/env bash
# The Windows stage: cross-builds the programs and their Windows tests with
# mingw-w64 (warnings as errors) and runs the tests under wine, with wine's
# own cmd.exe as the interpreter. It installs what it needs with apt-get
# when it is missing, makes a wine prefix of its own in the build folder
# (WINDOWS_BUILD_DIR, default build/windows), and runs one wineserver for
# the whole stage, which it ends at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

# mingw-w64's POSIX thread variant (std::thread), the 64-bit wine,
# GoogleTest's sources (package googletest) and xxhash.h for the build.
bash scripts/install-deps.sh cmake make libxxhash-dev g++-mingw-w64-x86-64-posix wine wine64 googletest

build=${WINDOWS_BUILD_DIR:-build/windows}
mkdir -p "$build"
export WINEPREFIX="$PWD/$build/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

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
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" -j"$(nproc)" --output-on-failure --timeout 120
