#!/usr/bin/env bash
# Runs a command in an X server of its own. Xvfb picks a free display itself (-displayfd):
# tests run side by side never race for one, as two `xvfb-run -a` starting together do.
set -euo pipefail
work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3> "$work/display" 2> "$work/xvfb.log" &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
if [ ! -s "$work/display" ]; then
  echo "FAIL: no X server: $(cat "$work/xvfb.log")"
  exit 1
fi
DISPLAY=":$(cat "$work/display")" "$@"
