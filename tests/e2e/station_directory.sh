#!/usr/bin/env bash
# The station directory through real key presses: Ctrl+F opens the search window with the
# focus in the name field, Enter searches the stand-in's directory, Enter again plays the
# first row (sound captured), Tab Tab Space presses "加入", which writes the station.
# With WL_SCREENSHOT set, the search window is saved there as a PNG.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

start_standin "$standin" media
export WAVELARK_DIRECTORY="$standin_http"
write_ini '[OtherRadio]' '[Default]' 'hVolume=64'
start_wavelark "$wavelark"

xdotool windowfocus --sync "$wid" key ctrl+f
search=$(timeout 10 xdotool search --sync --onlyvisible --name '^搜尋電台' | head -n1) || true
[ -n "$search" ] || fail "no search window"
xdotool windowfocus --sync "$search" type --delay 50 'MP3'
xdotool key Return
for _ in $(seq 100); do grep -q 'GET /json/stations/search?name=MP3' "$work/standin.log" && break; sleep 0.1; done
sleep 0.5
if [ -n "${WL_SCREENSHOT:-}" ]; then import -window "$search" "$WL_SCREENSHOT"; fi
xdotool key Return
wait_until_sound_is audible
grep -q 'GET /json/url/5f1e0000-0000-4000-8000-000000000001 -> 200' "$work/standin.log" ||
  fail "no click counted: $(cat "$work/standin.log")"
read_ini | grep -q 'tone.mp3' && fail "played and already written: $(read_ini)"
xdotool key Tab Tab space
wait_for_ini_line "測試電台 MP3 串流=$standin_http/stream/tone.mp3"
echo "station directory passed"
