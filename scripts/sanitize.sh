#!/usr/bin/env bash
# Builds the sanitizer trees and runs their tests. Extra arguments go to
# every `ctest` run; $JOBS limits the parallel builds; $SANITIZERS picks the
# trees ("address thread" unless given).
# - address: AddressSanitizer and UndefinedBehaviorSanitizer, into
#   ./build-sanitize (or $SANITIZE_BUILD_DIR); every C++ test.
# - thread: ThreadSanitizer, into ./build-tsan (or $TSAN_BUILD_DIR); the
#   tests of the code that runs threads (downloads and statistics, the
#   upload worker, the update watcher, the proxies to the user-interface
#   thread, cancels) and the store's hand-over and database tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sanitizers=${SANITIZERS:-address thread}
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# Configures and builds tree $1 with the cache options that follow.
build_tree() {
  local build=$1
  shift
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" "${launcher[@]}"
  cmake --build "$build" -j "${JOBS:-$(nproc)}"
}

if [[ " $sanitizers " == *" address "* ]]; then
  build=${SANITIZE_BUILD_DIR:-$root/build-sanitize}
  build_tree "$build" -DRYX_SANITIZE=ON
  # Any finding fails its test; leaks count too.
  ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir "$build" --output-on-failure -j "$(nproc)" -E '^fake_service_py$' "$@"
fi

if [[ " $sanitizers " == *" thread "* ]]; then
  build=${TSAN_BUILD_DIR:-$root/build-tsan}
  build_tree "$build" -DRYX_TSAN=ON
  # Any finding fails its test. The suppressions name only libraries built
  # without the instrumentation (see the file).
  export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan.supp"
  ctest --test-dir "$build" --output-on-failure -j "$(nproc)" \
    -L '^(platform|service|download|upload|update|items|views|app|host)$' "$@"
  ctest --test-dir "$build" --output-on-failure -j "$(nproc)" -L '^store$' \
    -R '^(HandoverTest|DatabaseTest|DatabaseAccountsTest|DbCreatorTest|AccountFileTest|UploadReportTest|LocalValidationTest)\.' \
    "$@"
fi
