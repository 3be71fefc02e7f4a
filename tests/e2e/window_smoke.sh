#!/usr/bin/env bash
# The real program in a real X server: it starts, shows its window with the product title,
# lists the stations of its configuration file, writes its licence file into the working
# folder, and on Ctrl+X exits cleanly having written "hVolume".
set -euo pipefail
source "$(dirname "$0")/lib.sh"

# The version check at start-up finds the stand-in's endpoint.
start_standin "$standin"
write_ini '[OtherRadio]' '測試電台=http://127.0.0.1:9/none.mp3' '[Radio]' 'KISS RADIO=1'
start_wavelark "$wavelark"
xdotool windowfocus --sync "$wid" key ctrl+x
wait_for_exit "Ctrl+X"

[ -s "$work/Mediaforge[Lite]_LICENSE.txt" ] || fail "licence file missing"
ini=$(read_ini)
grep -q '^hVolume=[0-9]\+$' <<< "$ini" || fail "hVolume not written: $ini"
grep -q '^測試電台=http://127.0.0.1:9/none.mp3$' <<< "$ini" || fail "stations lost"
echo "window smoke test passed"
