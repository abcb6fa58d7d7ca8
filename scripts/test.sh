#!/usr/bin/env bash
# Builds Quillon and runs every test: the unit tests, then the end-to-end tests in the
# virtual machine (skipped with QUILLON_SKIP_VM=1). QUILLON_JOBS=N caps the build and test jobs.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
"$top/scripts/build.sh"
ctest --test-dir "$build" -j "${QUILLON_JOBS:-$(nproc)}" --output-on-failure
if [ "${QUILLON_SKIP_VM:-0}" != 1 ] && [ -x "$top/tests/vm/run" ]; then
  "$top/tests/vm/run" --build "$build" all
fi
