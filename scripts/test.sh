#!/usr/bin/env bash
# Installs, builds and runs every test; then builds the sanitizer tree and
# runs every C++ test again there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
ctest --test-dir "${BUILD_DIR:-$root/build}" --output-on-failure -j "$(nproc)" "$@"
"$root/scripts/sanitize.sh" "$@"
