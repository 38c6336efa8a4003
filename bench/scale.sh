#!/bin/sh
# The scale benchmark: builds the benchmark programs, then runs each measured program in
# a section of its own, on volumes of a chain times a scale factor.
#
#   sh bench/scale.sh [SCALE]     SCALE defaults to 0.1 (a few minutes); 1 is the full
#                                 chain: 100,000 items, 200,000 price rows, 100,000
#                                 barcodes, 50,000 customers.
#                                 Process In takes a sales package of 200,000 receipts
#                                 and 1,000,000 lines into a store holding 1,000,000.
# Environment: BUILD (build directory, default build), STATIONS (default 20), RUNS (runs
# of each measure, the fastest of which counts; default 3), IN_LINES (the lines of the
# Process In package instead of 1,000,000 times SCALE: 4000000 shows that its memory does
# not grow with the package).
#
# To add a program: build its target below and add a section that runs it.
set -eu

cd "$(dirname "$0")/.."
SCALE=${1:-${SCALE:-0.1}}
BUILD=${BUILD:-build}
STATIONS=${STATIONS:-20}
RUNS=${RUNS:-3}

[ -f "$BUILD/build.ninja" ] || cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOLLING_BUILD_GUI=OFF
cmake --build "$BUILD" --target process_out_scale process_in_bench

section() {
  printf '\n== %s (scale %s) ==\n' "$1" "$SCALE"
}

# --- Process Out: 1 and $STATIONS stations, the engine's INSERT ... SELECT, one INSERT
# per row into another database, zip -6 ---
section "Process Out"
"$BUILD/bench/process_out_scale" --scale "$SCALE" --stations "$STATIONS" --runs "$RUNS"

# --- Process In: a sales package into a store that holds as many lines; the engine's
# set-based INSERT ... SELECT with an anti-join; peak resident memory of each ---
section "Process In"
scaled() { awk -v n="$1" -v s="$SCALE" 'BEGIN { printf "%d", n * s }'; }
IN_LINES=${IN_LINES:-$(scaled 1000000)}
"$BUILD/bench/process_in_bench" "$(awk -v n="$IN_LINES" 'BEGIN { printf "%d", n / 5 }')" "$IN_LINES" \
  "$(scaled 1000000)" "$(scaled 100000)" "$RUNS"
