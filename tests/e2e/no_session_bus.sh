#!/usr/bin/env bash
# Without a session bus the program plays and ends as before, and says nothing about it.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus-here"
start_standin "$standin" media
write_ini '[OtherRadio]' "Tone=$standin_http/stream/tone.mp3" '[Favorites]' '3=Tone'
start_wavelark "$wavelark"
xdotool windowfocus --sync "$wid" key alt+3
wait_until_sound_is audible
xdotool windowfocus --sync "$wid" key ctrl+x
wait_for_exit "Ctrl+X"
if grep -i 'dbus\|d-bus' "$work/wavelark.log"; then fail "the missing bus was reported"; fi
echo "no session bus passed"
