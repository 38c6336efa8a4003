#!/bin/sh
# The scale benchmark: builds the benchmark programs, then runs each measured program in
# a section of its own, on volumes of a chain times a scale factor.
#
#   sh bench/scale.sh [SCALE]     SCALE defaults to 0.1 (a few minutes); 1 is the full
#                                 chain: 100,000 items, 200,000 price rows, 100,000
#                                 barcodes, 50,000 customers.
# Environment: BUILD (build directory, default build), STATIONS (default 20).
#
# To add a program: build its target below and add a section that runs it.
set -eu

cd "$(dirname "$0")/.."
SCALE=${1:-${SCALE:-0.1}}
BUILD=${BUILD:-build}
STATIONS=${STATIONS:-20}

[ -f "$BUILD/build.ninja" ] || cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOLLING_BUILD_GUI=OFF
cmake --build "$BUILD" --target process_out_scale

section() {
  printf '\n== %s (scale %s) ==\n' "$1" "$SCALE"
}

# --- Process Out: 1 and $STATIONS stations, the engine's INSERT ... SELECT, zip -6 ---
section "Process Out"
"$BUILD/bench/process_out_scale" --scale "$SCALE" --stations "$STATIONS"
