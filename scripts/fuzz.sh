#!/usr/bin/env bash
# Builds the fuzz targets of the reader and the importers with clang,
# libFuzzer and the address and undefined-behaviour sanitizers, and runs each
# for SECONDS (default 600).
# The committed corpus seeds each run; new inputs go to a scratch corpus in
# the fuzz build tree, findings to its artifacts folder.
#
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]     (targets: xml_parser zip_reader importer)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-600}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(xml_parser zip_reader importer)

build=build-fuzz
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DRYX_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
ninja -C "$build" -j"${FUZZ_JOBS:-4}" "${targets[@]/%/_fuzzer}"

status=0
for target in "${targets[@]}"; do
  scratch="$build/fuzz-corpus/$target"
  artifacts="$build/fuzz-artifacts/$target/"
  mkdir -p "$scratch" "$artifacts"
  dict=()
  [ "$target" != zip_reader ] && dict=(-dict=exchange/fuzz/xml.dict)
  echo "== $target for ${seconds}s"
  if ! "$build/exchange/fuzz/${target}_fuzzer" "${dict[@]}" -max_total_time="$seconds" \
      -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
      -artifact_prefix="$artifacts" "$scratch" "exchange/fuzz/corpus/$target"; then
    echo "== $target: finding in $artifacts"
    status=1
  fi
done
exit $status
