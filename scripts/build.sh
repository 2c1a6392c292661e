#!/usr/bin/env bash
# Configures and builds the project into ./build (or $BUILD_DIR), with
# $JOBS jobs (default: one per core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja
cmake --build "$build" -j "${JOBS:-$(nproc)}"
