#!/usr/bin/env bash
# The media controls on a session bus of the test's own, as the desktop drives them:
# playerctl plays, pauses, stops, walks the favourites and sets the volume of the real
# program, whose captured sound follows; a title change of a window that is not active
# reaches the notification service (watched with dbus-monitor), none while it is active.
set -euo pipefail
if [ -z "${WL_E2E_IN_DBUS:-}" ]; then
  WL_E2E_IN_DBUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
source "$(dirname "$0")/lib.sh"

ctl() { playerctl --player=wavelark "$@"; }
# The summary (the station) of each notification asked for so far, one a line: the fourth
# argument of each Notify call that dbus-monitor printed.
notified_stations() {
  awk '/member=Notify/ { arg = 0; next }
       arg >= 0 && /^   [a-z]/ { if (++arg == 4) { sub(/^   string "/, ""); sub(/"$/, ""); print; arg = -1 } }' \
    "$work/notify.log"
}
# Waits up to 10 s for station $1 to have been notified more than $2 times.
wait_for_notice_of() {
  for _ in $(seq 100); do
    [ "$(notified_stations | grep -cx -- "$1")" -gt "$2" ] && return 0
    sleep 0.1
  done
  fail "no notification for $1: $(cat "$work/notify.log")"
}
# Whether the program has the sound device open: SDL's device thread runs.
device_open() { grep -qs '^SDLAudio' /proc/"$wavelark_pid"/task/*/comm; }

start_standin "$standin" media
write_ini '[OtherRadio]' "Tone=$standin_http/stream/tone.mp3" "Other=$standin_http/stream/tone.aac" \
  '[Favorites]' '1=Tone' '2=Other' 'MyRadio=Tone' '[Default]' 'hVolume=64'
dbus-monitor --session "type='method_call',interface='org.freedesktop.Notifications'" \
  > "$work/notify.log" 2>&1 &
e2e_pids+=($!)
start_wavelark "$wavelark"
for _ in $(seq 50); do ctl status > /dev/null 2>&1 && break; sleep 0.1; done
[ "$(ctl status)" = Stopped ] || fail "the player is not on the bus"

# Play with nothing playing is the listen command: the default station.
ctl play
wait_until_sound_is audible
[ "$(ctl metadata xesam:artist)" = Tone ] || fail "station $(ctl metadata xesam:artist)"
ctl play-pause
wait_until_sound_is silent
[ "$(ctl status)" = Paused ] || fail "status $(ctl status) after a pause"
ctl play-pause
wait_until_sound_is audible
# A stop closes the device: nothing more is captured.
ctl stop
for _ in $(seq 50); do [ "$(ctl status)" = Stopped ] && break; sleep 0.1; done
[ "$(ctl status)" = Stopped ] || fail "status $(ctl status) after a stop"
stopped_at=$(capture_size)
for _ in $(seq 100); do device_open || break; sleep 0.1; done
device_open && fail "the device is still open after the stop"
[ "$(capture_size)" -eq "$stopped_at" ] || fail "sound after the stop"

# The first station was notified: the window had not been focused yet.
wait_for_notice_of Tone 0
# The window active: a new station shows in it, and no notification is sent.
xdotool windowfocus --sync "$wid"
sleep 0.5
ctl next
[ "$(ctl metadata xesam:artist)" = Other ] || fail "next played $(ctl metadata xesam:artist)"
wait_until_sound_is audible

# The focus on the root window: the window is no longer active, and the station played next
# is notified. The notifications go out in order: one for Other would have come before it.
tone_notices=$(notified_stations | grep -cx Tone || true)
xdotool windowfocus --sync "$(xwininfo -root | awk '/Window id:/ { print $4 }')"
# As above, the window takes a moment to learn of it.
sleep 0.5
ctl previous
[ "$(ctl metadata xesam:artist)" = Tone ] || fail "previous played $(ctl metadata xesam:artist)"
wait_for_notice_of Tone "$tone_notices"
[ "$(notified_stations | grep -cx Other || true)" -eq 0 ] ||
  fail "a notification while the window was active: $(cat "$work/notify.log")"

# The volume set on the bus is the bar's, saved at exit.
ctl volume 0.25
xdotool windowfocus --sync "$wid" key ctrl+x
wait_for_exit "Ctrl+X"
wait_for_ini_line 'hVolume=32'
echo "media controls passed"
