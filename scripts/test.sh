#!/usr/bin/env bash
# Installs, builds and runs every test; then builds the sanitizer trees and
# runs every C++ test again in the address sanitizer's, and the tests of the
# threaded code in the thread sanitizer's (scripts/sanitize.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
ctest --test-dir "${BUILD_DIR:-$root/build}" --output-on-failure -j "$(nproc)" "$@"
"$root/scripts/sanitize.sh" "$@"
