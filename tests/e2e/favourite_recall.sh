#!/usr/bin/env bash
# Alt and a digit, pressed through the X server in the focused window, plays the station
# stored in that favourite slot.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

start_standin "$standin" media
write_ini '[OtherRadio]' 'Elsewhere=http://127.0.0.1:9/none.mp3' \
  "Tone=$standin_http/stream/tone.mp3" '[Favorites]' '3=Tone'
start_wavelark "$wavelark"
sleep 1
[ "$(capture_size)" -eq 0 ] || fail "sound before any station was chosen"

xdotool windowfocus --sync "$wid" key alt+3
wait_until_sound_is audible

xdotool windowfocus --sync "$wid" key ctrl+x
wait_for_exit "Ctrl+X"
echo "favourite recall passed"
