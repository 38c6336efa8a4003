#!/bin/sh
# Builds the Debian package from a build tree (default: build/, configured here when it
# is missing) and prints the package's path.
#
#   sh scripts/package.sh [BUILD_DIR]
set -e
cd "$(dirname "$0")/.."
BUILD=$(realpath -m "${1:-build}")
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
fi
cmake --build "$BUILD" --target zorvan-polling FtpE cli_docs >&2
(cd "$BUILD" && cpack -G DEB >&2)
ls -t "$BUILD"/zorvan-polling_*.deb | head -n 1
