#!/usr/bin/env bash
# The X server going away under the program (a logout, a crashed X session, a dropped
# forwarded display) ends it as its exit command does: the file holds the volume of that
# moment and the play-window size, and the program ends with status 1, not a signal (0 when
# a SIGTERM that came with the loss was handled first).
# Idle, playing, and with SIGTERM arriving together with the loss in either order.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

# An X server of the script's own for each run, so that it can be killed: lib.sh's stays.
start_own_x() {
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3> "$work/display" 2> "$work/xvfb.log" &
  xvfb_pid=$!
  e2e_pids+=("$xvfb_pid")
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || fail "no X server: $(cat "$work/xvfb.log")"
  export DISPLAY=":$(cat "$work/display")"
}

# $1: "idle" or "playing"; $2: what ends the X server and the program.
lose_display() {
  local mode=$1 ending=$2 play=0 status=0
  [ "$mode" = playing ] && play=1
  start_own_x
  rm -f "$work/capture.raw"
  write_ini '[OtherRadio]' "Tone=$standin_http/stream/tone.mp3" '[Favorites]' 'MyRadio=Tone' \
    '[Default]' "StartRunDefault=$play" 'hVolume=77' 'W&H=640,120'
  start_wavelark "$wavelark"
  [ "$mode" = playing ] && wait_until_sound_is audible

  # The volume bar: a click gives it the focus, End moves it to the top.
  xdotool windowfocus --sync "$wid"
  xdotool mousemove --window "$wid" 300 53 click 1
  xdotool key End
  sleep 1
  # Ended as at a logout, the X server closes its connections and leaves no socket behind.
  case $ending in
    end-x) kill -TERM "$xvfb_pid" ;;
    term-then-end-x) kill -TERM "$wavelark_pid" "$xvfb_pid" ;;
    end-x-then-term) kill -TERM "$xvfb_pid" "$wavelark_pid" ;;
  esac
  wait "$xvfb_pid" 2>/dev/null || true

  for _ in $(seq 100); do kill -0 "$wavelark_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$wavelark_pid" 2>/dev/null && fail "$mode, $ending: still running"
  wait "$wavelark_pid" || status=$?
  # The loss ends it with status 1; a SIGTERM handled before the loss was seen ends it as
  # the exit command does, with 0.
  local allowed='^1$'
  [ "$ending" = end-x ] || allowed='^[01]$'
  [[ $status =~ $allowed ]] || fail "$mode, $ending: exit status $status: $(cat "$work/wavelark.log")"

  local ini
  ini=$(read_ini)
  grep -qx 'hVolume=128' <<< "$ini" || fail "$mode, $ending: volume of the moment not saved: $ini"
  grep -qx 'W&H=640,120' <<< "$ini" || fail "$mode, $ending: size not saved: $ini"
}

start_standin "$standin" media
lose_display idle end-x
lose_display playing end-x
lose_display playing term-then-end-x
lose_display playing end-x-then-term
echo "display loss passed"
