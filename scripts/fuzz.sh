#!/bin/sh
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# into build-fuzz/ (the core library of the ordinary build in build/ supplies what the
# readers call: it is brought up to date first) and runs each one in turn for SECONDS seconds (default 60), starting
# from the seed corpus in fuzz/corpus/. What a run adds to the corpus stays in
# build-fuzz/corpus/; a crash or hang leaves its input in build-fuzz/findings/ and ends
# the script with exit 1. Run as root the first time: it installs clang and its runtime.
set -e
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}
TARGETS="fuzz_manifest fuzz_ini fuzz_job_file fuzz_package fuzz_job_rows"
for p in clang libclang-rt-14-dev; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    DEBIAN_FRONTEND=noninteractive flock /tmp/apt.lock apt-get install -y -qq --no-install-recommends "$p"
  fi
done
sh scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
nice -n 15 cmake --build build -j1 --target polling_core
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DPOLLING_BUILD_FUZZ=ON -DPOLLING_BUILD_TESTS=OFF -DPOLLING_BUILD_BENCH=OFF -DPOLLING_BUILD_GUI=OFF >/dev/null
nice -n 15 cmake --build build-fuzz -j1 --target $TARGETS
mkdir -p build-fuzz/findings
status=0
for target in $TARGETS; do
  seeds=fuzz/corpus/${target#fuzz_}
  corpus=build-fuzz/corpus/${target#fuzz_}
  mkdir -p "$corpus"
  echo "== $target, $SECONDS_EACH s"
  # Firebird's client library keeps what it allocates until exit: no leak checking.
  if ! ASAN_OPTIONS=detect_leaks=0 nice -n 15 "build-fuzz/fuzz/$target" -max_total_time="$SECONDS_EACH" -timeout=20 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=build-fuzz/findings/"$target"- "$corpus" "$seeds" \
      >"build-fuzz/$target.log" 2>&1; then
    status=1
    echo "$target found a fault: see build-fuzz/$target.log and build-fuzz/findings/"
  fi
  grep -E "^stat::(number_of_executed_units|new_units_added)|Done [0-9]+ runs" "build-fuzz/$target.log" || true
done
exit $status
