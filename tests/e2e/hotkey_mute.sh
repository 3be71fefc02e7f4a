#!/usr/bin/env bash
# The global hot key Ctrl+Alt+M, pressed through the X server while the default station
# plays: the captured sound falls silent, and a second press brings it back.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

start_standin "$standin" media
write_ini '[OtherRadio]' "Tone=$standin_http/stream/tone.mp3" \
  '[Favorites]' 'MyRadio=Tone' '[Default]' 'StartRunDefault=1' 'hVolume=64'
start_wavelark "$wavelark"
wait_until_sound_is audible

xdotool key ctrl+alt+m
wait_until_sound_is silent
# Silent from here on, not only for a moment.
muted_at=$(capture_size)
sleep 1
silent_since "$muted_at" || fail "sound came back while muted"

xdotool key ctrl+alt+m
wait_until_sound_is audible

xdotool windowfocus --sync "$wid" key ctrl+x
wait_for_exit "Ctrl+X"
echo "hot key mute passed"
