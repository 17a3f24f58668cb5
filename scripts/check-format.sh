#!/usr/bin/env bash
# Fails when a C++ source file differs from what the pinned formatter makes
# of it under .clang-format. The formatter is pinned to one major version:
# others break lines differently.
set -euo pipefail
cd "$(dirname "$0")/.."
formatter=${CLANG_FORMAT:-clang-format-14}
if ! command -v "$formatter" >/dev/null; then
  echo "check-format: $formatter not found (Debian package clang-format-14)" >&2
  exit 1
fi
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if ! "$formatter" --dry-run --Werror "${files[@]}"; then
  echo "check-format: run '$formatter -i' on the files named above" >&2
  exit 1
fi
echo "check-format: ${#files[@]} files formatted as .clang-format says"
