#!/usr/bin/env bash
# SIGTERM (a logout) ends the program as its exit command does: the file then holds the
# volume of that moment and the play-window size.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

start_standin "$standin"
write_ini '[Default]' 'hVolume=77' 'W&H=640,120'
start_wavelark "$wavelark"

# The volume bar: a click gives it the focus, End moves it to the top.
xdotool windowfocus --sync "$wid"
xdotool mousemove --window "$wid" 300 53 click 1
xdotool key End
sleep 1
kill -TERM "$wavelark_pid"
wait_for_exit "SIGTERM"

ini=$(read_ini)
grep -qx 'hVolume=128' <<< "$ini" || fail "volume of the moment not saved: $ini"
grep -qx 'W&H=640,120' <<< "$ini" || fail "size not saved: $ini"
echo "SIGTERM saves passed"
