#!/usr/bin/env bash
# Plays one loopback HLS stream (AAC in MPEG-TS) with wavelark-play and with
# `ffplay -nodisp -autoexit` for the same time each, through SDL's disk audio driver, and
# prints CPU seconds, peak memory, time to the first audible sample and stop time.
#
#   bench/run-player-bench.sh [BUILD_DIR] [SECONDS]
set -euo pipefail

BUILD_DIR=${1:-build-player}
SECONDS_TO_PLAY=${2:-60}
PLAY=$BUILD_DIR/bin/wavelark-play
[ -x "$PLAY" ] || { echo "missing $PLAY (build the wavelark-play target)" >&2; exit 1; }
command -v ffplay >/dev/null || { echo "ffplay is not installed" >&2; exit 1; }

WORK=$(mktemp -d /tmp/wl-bench-XXXXXX)
SERVER_PID=
cleanup() {
  [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# A stream longer than the run, so both players play the whole time.
ffmpeg -nostdin -hide_banner -loglevel error -y \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$((SECONDS_TO_PLAY + 30))" \
  -ac 2 -c:a aac -b:a 128k -f hls -hls_time 2 -hls_list_size 0 \
  -hls_segment_filename "$WORK/seg%d.ts" "$WORK/live.m3u8"

PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 -m http.server "$PORT" --bind 127.0.0.1 --directory "$WORK" >/dev/null 2>&1 &
SERVER_PID=$!
for _ in $(seq 50); do
  curl -sf "http://127.0.0.1:$PORT/live.m3u8" >/dev/null && break
  sleep 0.1
done
URL="http://127.0.0.1:$PORT/live.m3u8"

# Seconds from the start time (epoch seconds) until the capture holds a non-zero sample.
first_audible() {
  python3 - "$1" "$2" <<'PY'
import os, sys, time
path, start = sys.argv[1], float(sys.argv[2])
offset = 0
deadline = time.time() + 30
while time.time() < deadline:
    try:
        with open(path, "rb") as f:
            f.seek(offset)
            data = f.read()
    except FileNotFoundError:
        data = b""
    if any(data):
        print("%.3f" % (time.time() - start))
        sys.exit(0)
    offset += len(data)
    time.sleep(0.002)
print("n/a")
PY
}

report() {  # name, time -v file, first-audible seconds, stop ms
  local cpu mem
  cpu=$(awk -F': ' '/User time/{u=$2} /System time/{s=$2} END{printf "%.2f", u+s}' "$2")
  mem=$(awk -F': ' '/Maximum resident set size/{print $2}' "$2")
  printf '%-14s cpu=%ss peak_rss=%sKiB first_audio=%ss stop=%sms\n' "$1" "$cpu" "$mem" "$3" "$4"
}

# wavelark-play: stops itself with Stop(true) after the time and prints how long that took.
export SDL_AUDIODRIVER=disk
export SDL_DISKAUDIOFILE=$WORK/wavelark.raw
START=$(date +%s.%N)
/usr/bin/time -v -o "$WORK/wavelark.time" "$PLAY" --seconds "$SECONDS_TO_PLAY" "$URL" \
  >"$WORK/wavelark.out" 2>"$WORK/wavelark.err" &
PID=$!
FIRST=$(first_audible "$SDL_DISKAUDIOFILE" "$START")
wait "$PID"
STOP_MS=$(sed -n 's/^stopped ms=//p' "$WORK/wavelark.out")
report wavelark-play "$WORK/wavelark.time" "$FIRST" "$STOP_MS"

# ffplay: has no stop command without a window; SIGTERM after the time, and the stop time
# is how long it takes from the signal to the end of the process.
export SDL_DISKAUDIOFILE=$WORK/ffplay.raw
START=$(date +%s.%N)
/usr/bin/time -v -o "$WORK/ffplay.time" ffplay -nodisp -autoexit -loglevel error "$URL" \
  >"$WORK/ffplay.out" 2>"$WORK/ffplay.err" &
PID=$!
FIRST=$(first_audible "$SDL_DISKAUDIOFILE" "$START")
sleep "$(python3 -c "print(max(0.0, $SECONDS_TO_PLAY - ($(date +%s.%N) - $START)))")"
FFPLAY_PID=$(pgrep -P "$PID" ffplay || echo "$PID")
T0=$(date +%s%N)
kill -TERM "$FFPLAY_PID"
wait "$PID" || true
T1=$(date +%s%N)
report ffplay "$WORK/ffplay.time" "$FIRST" "$(( (T1 - T0) / 1000000 ))"
