#!/bin/sh
# The main job: sets up a main store in a temporary program directory and lists its
# stations. The directory is kept so that its files can be looked at.
set -e
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
sh scripts/build.sh
HOME_DIR=$(mktemp -d /tmp/zorvan-polling-demo-XXXXXX)
echo "== program directory: $HOME_DIR"
./build/zorvan-polling --home "$HOME_DIR" init --store 0000 --desc "Head Office" --role main
./build/zorvan-polling --home "$HOME_DIR" stations
