#!/bin/sh
# The night benchmark: what a chain's night at the main store costs, in small things.
#
#   sh bench/night.sh [--full]    50 stores (500 with --full)
#
# Process In: the small packages of N stores (a store's day: 2,000 receipts and 10,000
# lines each) taken in by one main-store run, against the engine's set-based insert of
# the same rows, both with forced writes on; the cost per package, its fixed part, the
# first and the last tenth, peak memory.
# Process Out: one station, and N stations in 5 profiles, at scale 0.1, headless.
# Environment: BUILD (build directory, default build), RUNS (default 3), SCALE (of the
# Process Out volumes, default 0.1).
set -eu

cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
RUNS=${RUNS:-3}
SCALE=${SCALE:-0.1}
STORES=50
[ "${1:-}" = "--full" ] && STORES=500

[ -f "$BUILD/build.ninja" ] || cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOLLING_BUILD_GUI=OFF
cmake --build "$BUILD" -j1 --target night_bench process_out_scale

printf '\n== Process In: %s stores'"'"' packages ==\n' "$STORES"
"$BUILD/bench/night_bench" --stores "$STORES" --runs "$RUNS"

printf '\n== Process Out: 1 station, %s stations in 5 profiles (scale %s) ==\n' "$STORES" "$SCALE"
"$BUILD/bench/process_out_scale" --scale "$SCALE" --stations "$STORES" --profiles 5 --runs "$RUNS"
