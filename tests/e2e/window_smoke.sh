#!/usr/bin/env bash
# The real program in a real X server: it starts, shows its window with the product title,
# lists the stations of its configuration file, writes its licence file into the working
# folder, and on Ctrl+X exits cleanly having written "hVolume".
set -euo pipefail
wavelark=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config"

# UTF-16LE with byte-order mark and CR LF, as the program writes it.
printf '\xff\xfe' > "$work/wavelark.ini"
printf '[OtherRadio]\r\n測試電台=http://127.0.0.1:9/none.mp3\r\n[Radio]\r\nKISS RADIO=1\r\n' \
  | iconv -f UTF-8 -t UTF-16LE >> "$work/wavelark.ini"

export WAVELARK_INI="$work/wavelark.ini" XDG_CONFIG_HOME="$work/config"
export QT_QPA_PLATFORM=xcb
cd "$work"

xvfb-run -a -s '-screen 0 800x600x24' bash -euo pipefail -c '
  "$0" & pid=$!
  wid=$(timeout 30 xdotool search --sync --onlyvisible --name "^Wavelark U6\.00$" | head -n1)
  [ -n "$wid" ] || { echo "no main window"; kill $pid; exit 1; }
  xdotool windowfocus --sync "$wid"
  xdotool key ctrl+x
  for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  if kill -0 $pid 2>/dev/null; then echo "still running after Ctrl+X"; kill $pid; exit 1; fi
  wait $pid
' "$wavelark"

[ -s "$work/Mediaforge[Lite]_LICENSE.txt" ] || { echo "licence file missing"; exit 1; }
ini=$(iconv -f UTF-16LE -t UTF-8 < "$work/wavelark.ini" | tr -d '\r')
grep -q '^hVolume=[0-9]\+$' <<< "$ini" || { echo "hVolume not written:"; echo "$ini"; exit 1; }
grep -q '^測試電台=http://127.0.0.1:9/none.mp3$' <<< "$ini" || { echo "stations lost"; exit 1; }
echo "window smoke test passed"
