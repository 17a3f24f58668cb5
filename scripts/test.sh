#!/usr/bin/env bash
# Builds everything with warnings as errors, makes the packages and checks
# them, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/check-format.sh
cmake --preset ci >/dev/null
cmake --build --preset ci -j"$(nproc)"
bash scripts/check-package.sh
ctest --preset ci -j"$(nproc)"
