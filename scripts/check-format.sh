#!/usr/bin/env bash
# Fails when a C++ source file differs from what the pinned formatter makes
# of it under .clang-format, or when there is no file to check. The files
# are found in the tree itself, so the check also works in an export
# without .git; build folders (any folder with a CMakeCache.txt, and build/
# and scratch/) are left out. The formatter is pinned to one major
# version: others break lines differently.
set -euo pipefail
cd "$(dirname "$0")/.."
formatter=${CLANG_FORMAT:-clang-format-14}
if ! command -v "$formatter" >/dev/null; then
  echo "check-format: $formatter not found (Debian package clang-format-14)" >&2
  exit 1
fi
mapfile -d '' -t files < <(
  find . \( -name .git -o -path ./build -o -path ./scratch -o -exec test -e '{}/CMakeCache.txt' \; \) \
    -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | LC_ALL=C sort -z
)
if ((${#files[@]} == 0)); then
  echo "check-format: no C++ source file found below $PWD" >&2
  exit 1
fi
if ! "$formatter" --dry-run --Werror "${files[@]}"; then
  echo "check-format: run '$formatter -i' on the files named above" >&2
  exit 1
fi
echo "check-format: ${#files[@]} files formatted as .clang-format says"
