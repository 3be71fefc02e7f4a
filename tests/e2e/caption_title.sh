#!/usr/bin/env bash
# The title as the X server holds it (_NET_WM_NAME), which the title bar and the task bar
# show: the caption with "*" once the start-up check found a newer release, and, from the
# first listen on, the caption followed by the title of the station picked last.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

start_standin "$standin" media --release 6.10
write_ini '[OtherRadio]' "Tone=$standin_http/stream/tone.mp3" \
  'Elsewhere=http://127.0.0.1:9/none.mp3'
start_wavelark "$wavelark" '^Wavelark U6\.00'
expect_title 'Wavelark U6.00*'

# The list has the focus: Down picks the next station, Enter listens to it.
xdotool windowfocus --sync "$wid" key Down Return
wait_until_sound_is audible
expect_title 'Wavelark U6.00* — Tone'
xdotool windowfocus --sync "$wid" key Down Return
expect_title 'Wavelark U6.00* — Elsewhere'

xdotool windowfocus --sync "$wid" key ctrl+x
wait_for_exit "Ctrl+X"
echo "caption title passed"
