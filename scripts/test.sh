#!/bin/sh
# Installs what is missing, builds, and runs every test.
#   --sanitize  builds with AddressSanitizer and UndefinedBehaviorSanitizer into
#               build-sanitize/ instead (one compile job, at low priority) and runs the
#               whole suite there, one test at a time. Leak detection is off: Firebird's
#               client library and engine keep what they allocate until the process exits.
#               The tests that move the clock preload libfaketime ahead of the sanitiser's
#               runtime, which it would otherwise refuse.
set -e
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
if [ "$1" = "--sanitize" ]; then
  cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOLLING_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
  nice -n 15 cmake --build build-sanitize -j1
  cd build-sanitize
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:verify_asan_link_order=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    nice -n 15 ctest --output-on-failure -j1
  exit
fi
sh scripts/build.sh
cd build
ctest --output-on-failure -j2
