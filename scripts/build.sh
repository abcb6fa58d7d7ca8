#!/usr/bin/env bash
# Configures and builds Quillon into build/ (or the folder given as BUILD_DIR), with as many
# jobs as there are cores (QUILLON_JOBS=N takes fewer on a shared machine).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
cmake -S "$top" -B "$build" ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j "${QUILLON_JOBS:-$(nproc)}"
