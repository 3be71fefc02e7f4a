#!/usr/bin/env bash
# Started where no display can be opened (DISPLAY naming no X server, or none at all) the
# program ends as it does when the display goes away: one line on standard error, status 1,
# not a signal, and the configuration file as it was.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

# A display number that no X server here holds.
free_display() {
  local n
  for n in $(seq 700 799); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { echo ":$n"; return; }
  done
  fail "no free display number"
}

# $1: the DISPLAY to start with, "" for none.
start_without_display() {
  local display=$1 status=0 lines
  write_ini '[OtherRadio]' 'Tone=http://127.0.0.1:9/none' '[Default]' 'hVolume=77' 'W&H=640,120'
  touch -d '2001-02-03 04:05:06' "$WAVELARK_INI"
  cp -p "$WAVELARK_INI" "$work/ini.before"
  (
    cd "$work"
    unset WAYLAND_DISPLAY
    if [ -n "$display" ]; then export DISPLAY=$display; else unset DISPLAY; fi
    exec timeout -s KILL 60 "$wavelark"
  ) > "$work/stdout.log" 2> "$work/stderr.log" || status=$?
  [ "$status" -eq 1 ] || fail "DISPLAY=$display: exit status $status: $(cat "$work/stderr.log")"
  lines=$(wc -l < "$work/stderr.log")
  [ "$lines" -eq 1 ] || fail "DISPLAY=$display: $lines lines on standard error: $(cat "$work/stderr.log")"
  grep -q 'DISPLAY' "$work/stderr.log" || fail "DISPLAY=$display: the line names no display: $(cat "$work/stderr.log")"
  cmp -s "$WAVELARK_INI" "$work/ini.before" || fail "DISPLAY=$display: the configuration file changed"
  [ "$(stat -c %Y "$WAVELARK_INI")" = "$(stat -c %Y "$work/ini.before")" ] ||
    fail "DISPLAY=$display: the configuration file was written"
  ! ls "$work"/*LICENSE* 2>/dev/null || fail "DISPLAY=$display: start-up files were written"
}

start_without_display "$(free_display)"
start_without_display ""
echo "no display passed"
