#!/usr/bin/env bash
# One window per user. A second start hands its argument to the running window, which plays
# it, and ends with status 0 within 3 s; a playlist file on the command line plays its first
# entry and offers the rest for import; a socket left by a copy that was killed does not keep
# the next start from becoming the window.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

# Runs another start of the program; fails unless it ends with status 0 within 3 s.
second_start() {
  local status=0
  timeout 3 "$wavelark" "$@" > "$work/second.log" 2>&1 || status=$?
  [ "$status" = 0 ] || fail "a second start ended with status $status: $(cat "$work/second.log")"
}

windows() { xdotool search --onlyvisible --name '^Wavelark U6\.00' | wc -l; }

start_standin "$standin" media
write_ini '[OtherRadio]' "Tone=$standin_http/stream/tone.mp3" '[Default]' 'hVolume=64'
start_wavelark "$wavelark"
socket="$XDG_RUNTIME_DIR/wavelark-$(id -u).socket"
[ -S "$socket" ] || fail "no socket at $socket: $(ls -la "$XDG_RUNTIME_DIR")"
[ "$(stat -c %a "$socket")" = 600 ] || fail "the socket's mode is $(stat -c %a "$socket")"

# An address: played by the running window, not written into the file.
second_start "$standin_http/stream/tone.aac"
wait_until_sound_is audible
expect_title "Wavelark U6.00 — $standin_http/stream/tone.aac"
[ "$(windows)" = 1 ] || fail "$(windows) windows"
read_ini | grep -q 'tone.aac' && fail "the address was written: $(read_ini)"

# Nothing: the window comes to the front and plays on.
second_start
[ "$(windows)" = 1 ] || fail "$(windows) windows after a start without argument"

# A playlist by a path relative to the second start's folder: its first entry plays, and the
# question whether to import the other two is answered with Enter (Yes).
cat > "$work/list.m3u" <<LIST
#EXTM3U
#EXTINF:-1,清單第一台
$standin_http/stream/tone.mp3
#EXTINF:-1,清單第二台
$standin_http/hls/88/live.m3u8
#EXTINF:-1,清單第三台
$standin_http/stream/tone.aac
LIST
(cd "$work" && second_start list.m3u)
expect_title 'Wavelark U6.00 — 清單第一台'
box=$(timeout 10 xdotool search --sync --onlyvisible --name '^清單第一台$' | head -n1) || true
[ -n "$box" ] || fail "no question box"
xdotool windowfocus --sync "$box" key Return
wait_for_ini_line "清單第二台=$standin_http/hls/88/live.m3u8"
wait_for_ini_line "清單第三台=$standin_http/stream/tone.aac"
read_ini | grep -q '清單第一台' && fail "the entry played was written: $(read_ini)"

# A copy killed leaves its socket behind: the next start becomes the window and plays.
kill -KILL "$wavelark_pid"
wait "$wavelark_pid" 2>/dev/null || true
[ -S "$socket" ] || fail "the killed copy left no socket to test with"
rm -f "$work/capture.raw"
start_wavelark "$wavelark" '^Wavelark U6\.00' "$standin_http/stream/tone.mp3"
expect_title "Wavelark U6.00 — $standin_http/stream/tone.mp3"
wait_until_sound_is audible

xdotool windowfocus --sync "$wid" key ctrl+x
wait_for_exit "Ctrl+X"
[ -e "$socket" ] && fail "the socket outlived the program"
echo "single window passed"
