#!/usr/bin/env bash
# On a French layout the favourite keys are the same physical keys of the top row: Ctrl with
# the key labelled "&" stores slot 1, Alt with the key labelled '"' recalls slot 3, and
# neither sends the list searching for a title beginning with its character.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

start_standin "$standin"
write_ini '[OtherRadio]' 'Alpha=http://127.0.0.1:9/alpha.mp3' \
  '"Quoted"=http://127.0.0.1:9/quoted.mp3' '& Co=http://127.0.0.1:9/co.mp3' \
  'Delta=http://127.0.0.1:9/delta.mp3' '[Favorites]' '3=Delta'
start_wavelark "$wavelark"
# Xvfb resets its keyboard map when its last client leaves: set it while the program runs.
setxkbmap fr
[ "$(setxkbmap -query | sed -n 's/^layout: *//p')" = fr ] || fail "no French layout"

# The list has the focus: Down picks its first station.
xdotool windowfocus --sync "$wid" key Down ctrl+ampersand
wait_for_ini_line '1=Alpha'
# Recall slot 3, then store what the list shows in slot 2 (the key labelled "é").
xdotool windowfocus --sync "$wid" key alt+quotedbl ctrl+eacute
wait_for_ini_line '2=Delta'

xdotool windowfocus --sync "$wid" key ctrl+x
wait_for_exit "Ctrl+X"
echo "favourite keys on a French layout passed"
