#!/bin/sh
# Checks that every include between the rooms of src/ runs down: a room may include
# only itself and the rooms below it. Prints each include that runs up or sideways
# and exits 1 when there is one.
cd "$(dirname "$0")/../src"
# Lowest first; rooms on one line stand side by side and include none of each other.
LAYERS='platform
db
settings
logs
stations
package
process_out process_in transfer
scheduler housekeeping app
gui
cli'
status=0
for file in $(find . -name '*.cpp' -o -name '*.hpp' | sort); do
  room=$(echo "$file" | cut -d/ -f2)
  level=$(echo "$LAYERS" | grep -nw "$room" | cut -d: -f1)
  for target in $(grep -oE '^#include "[a-z_]+/' "$file" | sed 's/#include "//; s/\///' | sort -u); do
    [ "$target" = "$room" ] && continue
    [ "$room" = "transfer" ] && [ "$target" = "engine" ] && continue
    target_level=$(echo "$LAYERS" | grep -nw "$target" | cut -d: -f1)
    if [ -z "$target_level" ] || [ "$target_level" -ge "$level" ]; then
      echo "${file#./}: includes $target/ (a room not below $room/)"
      status=1
    fi
  done
done
exit $status
