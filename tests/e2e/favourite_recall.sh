#!/usr/bin/env bash
# Alt and a digit, pressed through the X server in the focused window, plays the station
# stored in that favourite slot, and the station list goes on showing it: the key press does
# not go on to the list, whose search would jump to the title "3 Elsewhere".
set -euo pipefail
source "$(dirname "$0")/lib.sh"

# A newer release on the version server: its "*" in the title marks the end of the start-up,
# whose last step is that check.
start_standin "$standin" media --release 6.10
write_ini '[OtherRadio]' 'Elsewhere=http://127.0.0.1:9/none.mp3' \
  "Tone=$standin_http/stream/tone.mp3" '3 Elsewhere=http://127.0.0.1:9/three.mp3' \
  '[Favorites]' '3=Tone'
start_wavelark "$wavelark" '^Wavelark U6\.00'
for _ in $(seq 100); do [ "$(xdotool getwindowname "$wid")" = 'Wavelark U6.00*' ] && break; sleep 0.1; done
# A station played would follow the caption.
[ "$(xdotool getwindowname "$wid")" = 'Wavelark U6.00*' ] ||
  fail "the title after the start-up: $(xdotool getwindowname "$wid")"
[ "$(capture_size)" -eq 0 ] || fail "sound before any station was chosen"

xdotool windowfocus --sync "$wid" key alt+3
wait_until_sound_is audible
# Ctrl+6 stores what the list shows.
xdotool windowfocus --sync "$wid" key ctrl+6
wait_for_ini_line '6=Tone'

xdotool windowfocus --sync "$wid" key ctrl+x
wait_for_exit "Ctrl+X"
echo "favourite recall passed"
