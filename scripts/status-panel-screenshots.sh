#!/bin/bash
# Screenshots of the main window showing the two long texts of status panel 1, at scale 1 and
# 2: "取得站台資訊中..." (a portal that is slow to answer) and "重新連線中... (n)" (a recording
# that was heard, then went away). Runs in a private X server.
#   scripts/status-panel-screenshots.sh build/bin/wavelark docs/screenshots
set -euo pipefail

if [ -z "${WL_SHOTS_IN_XVFB:-}" ]; then
  WL_SHOTS_IN_XVFB=1 exec xvfb-run -a -s '-screen 0 1024x768x24' bash "$0" "$@"
fi

wavelark=$(realpath "$1")
out=$(realpath "${2:-docs/screenshots}")
standin="$(dirname "$wavelark")/wavelark-standin"
media="$(dirname "$wavelark")/../standin-test-media"
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# The portal answers after an hour; the version check at once.
"$standin" --dir "$work/svc" --portal-port 0 --http-port 0 --media "$media" \
  --faults slow=3600@portal 2> "$work/standin.log" &
pids+=($!)
for _ in $(seq 300); do [ -f "$work/svc/ready" ] && break; sleep 0.1; done
[ -f "$work/svc/ready" ] || { echo "the stand-in did not start"; exit 1; }
http=$(sed -n 's/^http=//p' "$work/svc/ready")
export WAVELARK_PORTAL="https://127.0.0.1:$(sed -n 's/^portal=//p' "$work/svc/ready")"
export WAVELARK_CA_FILE="$work/svc/ca.pem" WAVELARK_VERSIONCHECK="http://127.0.0.1:$http"
export XDG_CONFIG_HOME="$work/config" WAVELARK_INI="$work/wavelark.ini" QT_QPA_PLATFORM=xcb
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null

shoot() {
  local scale=$1 slot=$2 name=$3 settle=$4
  ffmpeg -v error -y -f lavfi -i sine=frequency=600:duration=1.5 -ar 44100 "$work/clip.mp3"
  printf '\xff\xfe' > "$WAVELARK_INI"
  printf '%s\r\n' "[Radio]" "晨星聯播網=88" "[OtherRadio]" "片段=$work/clip.mp3" \
    "[Favorites]" "1=晨星聯播網" "2=片段" | iconv -f UTF-8 -t UTF-16LE >> "$WAVELARK_INI"
  (cd "$work" && QT_SCALE_FACTOR=$scale exec "$wavelark") > "$work/wavelark.log" 2>&1 &
  local pid=$!
  pids+=("$pid")
  local wid
  wid=$(timeout 30 xdotool search --sync --onlyvisible --name '^Wavelark U' | head -n1)
  xdotool windowfocus --sync "$wid"
  xdotool key --window "$wid" "alt+$slot"
  # The recording plays, then is gone: each try to start it again fails.
  [ "$slot" = 2 ] && sleep 0.5 && rm "$work/clip.mp3"
  sleep "$settle"
  import -window "$wid" "$out/$name"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}

mkdir -p "$out"
for scale in 1 2; do
  shoot "$scale" 1 "status-fetching-scale$scale.png" 2
  shoot "$scale" 2 "status-reconnecting-scale$scale.png" 4
done
