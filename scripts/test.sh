#!/usr/bin/env bash
# Checks the format and the layering of the includes, builds everything
# with warnings as errors, makes the packages and checks them, and runs
# every test; then builds and runs the suite again with the sanitizers;
# then runs each fuzz target for a minute (FUZZ_SECONDS); last, lists the
# tests that were skipped, with their reasons.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/check-format.sh
bash scripts/check-layering.sh
cmake --preset ci >/dev/null
cmake --build --preset ci -j"$(nproc)"
bash scripts/check-package.sh
ctest --preset ci -j"$(nproc)"
# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer.
cmake --preset debug >/dev/null
cmake --build --preset debug -j"$(nproc)"
ctest --preset debug -j"$(nproc)"
# Each fuzz target from its seeds, one after the other.
bash scripts/fuzz.sh
bash scripts/skipped-tests.sh build/ci build/debug
