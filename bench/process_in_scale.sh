#!/bin/sh
# Process In at scale: the merge of a sales package against the engine's set-based lower
# bound on the same rows, with the peak resident memory of each (see process_in_bench.cpp).
# Usage: sh bench/process_in_scale.sh [default|full|big]
#   default  20,000 receipts, 100,000 lines into 100,000 central lines (a few minutes)
#   full     200,000 receipts, 1,000,000 lines into 1,000,000 central lines; 100,000 items
#   big      800,000 receipts, 4,000,000 lines into 1,000,000 central lines (memory check)
# Builds the benchmark in build/ first (RelWithDebInfo, without the windows).
set -e
cd "$(dirname "$0")/.."
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOLLING_BUILD_GUI=OFF
cmake --build build --target process_in_bench
case "${1:-default}" in
  default) set -- ;;
  full) set -- 200000 1000000 1000000 100000 ;;
  big) set -- 800000 4000000 1000000 100000 ;;
  *) echo "usage: $0 [default|full|big]" >&2; exit 2 ;;
esac
echo "== Process In"
build/bench/process_in_bench "$@"
