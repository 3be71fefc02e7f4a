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
notify_calls() { grep -c 'member=Notify' "$work/notify.log" || true; }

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
sleep 0.5
[ "$(capture_size)" -eq "$stopped_at" ] || fail "sound after the stop"

# The window active: a new station shows in it, and no notification is sent.
xdotool windowfocus --sync "$wid"
sleep 0.5
notified=$(notify_calls)
# The first station was notified: the window had not been focused yet.
[ "$notified" -ge 1 ] || fail "no notification for the first station: $(cat "$work/notify.log")"
ctl next
[ "$(ctl metadata xesam:artist)" = Other ] || fail "next played $(ctl metadata xesam:artist)"
wait_until_sound_is audible
sleep 0.5
[ "$(notify_calls)" -eq "$notified" ] || fail "a notification while the window was active: $(cat "$work/notify.log")"

ctl previous
[ "$(ctl metadata xesam:artist)" = Tone ] || fail "previous played $(ctl metadata xesam:artist)"

# The volume set on the bus is the bar's, saved at exit.
ctl volume 0.25
xdotool windowfocus --sync "$wid" key ctrl+x
wait_for_exit "Ctrl+X"
wait_for_ini_line 'hVolume=32'
echo "media controls passed"
