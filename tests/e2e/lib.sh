# Shared by the end-to-end scripts: a private X server, the stand-in services, the
# configuration file as the program writes it, and captured sound.
# Sourced with the script's own arguments: $1 the wavelark binary, whose folder also holds
# wavelark-standin.

# The calling script runs again inside a private X server (Xvfb), before anything is made.
if [ -z "${WL_E2E_IN_XVFB:-}" ]; then
  WL_E2E_IN_XVFB=1 exec "$(dirname "$0")/in_xvfb.sh" bash "$0" "$@"
fi

wavelark=$(realpath "$1")
standin="$(dirname "$wavelark")/wavelark-standin"

# A working folder removed at exit, with every process the script started stopped first.
work=$(mktemp -d)
e2e_pids=()
cleanup() {
  local pid
  for pid in "${e2e_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  # A process that does not end on SIGTERM within 5 s is killed.
  for pid in "${e2e_pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/config" "$work/run"
chmod 700 "$work/run"
# A runtime folder of the script's own: the program hands a second start over to a copy
# running for the same user, and one started elsewhere is not the one tested.
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" WAVELARK_INI="$work/wavelark.ini" \
  QT_QPA_PLATFORM=xcb

fail() {
  echo "FAIL: $*"
  exit 1
}

# Starts the stand-in on free loopback ports and points the program at it. With "media",
# waits until its streams can be played (the first run of a build makes their audio).
# Further arguments go to the stand-in.
start_standin() {
  local standin=$1 wait_media=${2:-}
  shift $(($# < 2 ? $# : 2))
  local media
  media="$(dirname "$(realpath "$standin")")/../standin-test-media"
  "$standin" --dir "$work/svc" --portal-port 0 --http-port 0 --media "$media" "$@" \
    2> "$work/standin.log" &
  e2e_pids+=($!)
  for _ in $(seq 300); do [ -f "$work/svc/ready" ] && break; sleep 0.1; done
  [ -f "$work/svc/ready" ] || fail "the stand-in did not start: $(cat "$work/standin.log")"
  local portal http
  portal=$(sed -n 's/^portal=//p' "$work/svc/ready")
  http=$(sed -n 's/^http=//p' "$work/svc/ready")
  export WAVELARK_PORTAL="https://127.0.0.1:$portal" WAVELARK_CA_FILE="$work/svc/ca.pem"
  export WAVELARK_SONGPAGE="http://127.0.0.1:$http" WAVELARK_VERSIONCHECK="http://127.0.0.1:$http"
  export WAVELARK_DOWNLOADPAGE="http://127.0.0.1:$http/download"
  standin_http="http://127.0.0.1:$http"
  if [ "$wait_media" = media ]; then
    for _ in $(seq 1800); do [ -f "$work/svc/media-ready" ] && break; sleep 0.1; done
    [ -f "$work/svc/media-ready" ] || fail "the stand-in made no audio"
  fi
}

# Writes the configuration file as the program keeps it: UTF-16LE with byte-order mark, CR LF.
write_ini() {
  printf '\xff\xfe' > "$WAVELARK_INI"
  printf '%s\r\n' "$@" | iconv -f UTF-8 -t UTF-16LE >> "$WAVELARK_INI"
}

read_ini() { iconv -f UTF-16LE -t UTF-8 < "$WAVELARK_INI" | tr -d '\r' | sed '1s/^\xef\xbb\xbf//'; }

# Starts the program with its sound captured into $work/capture.raw (float stereo) and waits
# for its main window, whose title matches the pattern $2 (by default the product title
# alone); further arguments go to the program. Sets wavelark_pid and wid.
start_wavelark() {
  local wavelark=$1 title=${2:-'^Wavelark U6\.00$'}
  shift $(($# < 2 ? $# : 2))
  (cd "$work" && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/capture.raw" exec "$wavelark" "$@") \
    > "$work/wavelark.log" 2>&1 &
  wavelark_pid=$!
  e2e_pids+=("$wavelark_pid")
  wid=$(timeout 30 xdotool search --sync --onlyvisible --name "$title" | head -n1) || true
  [ -n "$wid" ] || fail "no main window: $(cat "$work/wavelark.log")"
}

# Waits for the program to end by itself; fails when it is still running after 10 s.
wait_for_exit() {
  for _ in $(seq 100); do kill -0 "$wavelark_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$wavelark_pid" 2>/dev/null && fail "still running: $*"
  wait "$wavelark_pid" || fail "exit status $? after $*"
}

capture_size() { stat -c %s "$work/capture.raw" 2>/dev/null || echo 0; }

# Whether the last half second of captured sound is all zeros ("silent") or holds some
# sound ("audible"); a capture shorter than that is neither. The stand-in's streams decode
# to float, which the device plays as it is: 48 kHz stereo of 4-byte samples.
last_half_second_is() {
  local want=$1 size bytes=192000
  size=$(capture_size)
  [ "$size" -ge "$bytes" ] || return 1
  if tail -c "$bytes" "$work/capture.raw" | cmp -s - <(head -c "$bytes" /dev/zero); then
    [ "$want" = silent ]
  else
    [ "$want" = audible ]
  fi
}

# Waits up to 20 s for the capture's last half second to be as wanted.
wait_until_sound_is() {
  for _ in $(seq 100); do last_half_second_is "$1" && return 0; sleep 0.2; done
  fail "the sound did not become $1 ($(capture_size) bytes captured)"
}

# Whether the sound captured since byte $1 is all zeros.
silent_since() {
  local from=$1 size
  size=$(capture_size)
  [ "$size" -gt "$from" ] || return 1
  tail -c +"$((from + 1))" "$work/capture.raw" | head -c "$((size - from))" |
    cmp -s - <(head -c "$((size - from))" /dev/zero)
}

# Waits up to 10 s for the configuration file to hold the line $1.
wait_for_ini_line() {
  for _ in $(seq 100); do read_ini | grep -qxF -- "$1" && return 0; sleep 0.1; done
  fail "no line \"$1\" in the configuration file: $(read_ini)"
}

# Waits up to 10 s for the main window's title to read $1.
expect_title() {
  local title=""
  for _ in $(seq 100); do
    title=$(xdotool getwindowname "$wid") || true
    [ "$title" = "$1" ] && return 0
    sleep 0.1
  done
  fail "the title reads \"$title\", not \"$1\""
}
