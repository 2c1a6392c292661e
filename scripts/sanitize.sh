#!/usr/bin/env bash
# Builds a second tree with AddressSanitizer and UndefinedBehaviorSanitizer
# into ./build-sanitize (or $SANITIZE_BUILD_DIR) and runs every C++ test in
# it. Extra arguments go to `ctest`. $JOBS limits the parallel build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${SANITIZE_BUILD_DIR:-$root/build-sanitize}
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRYX_SANITIZE=ON \
  "${launcher[@]}"
cmake --build "$build" -j "${JOBS:-$(nproc)}"

# Any finding fails its test; leaks count too.
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# The test service is Python: its own suite ran in the plain tree.
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" -E '^fake_service_py$' "$@"
