#!/usr/bin/env bash
# The program installed under a prefix ($2 is the build folder, installed with cmake --install)
# keeps its configuration per user: a first start copies the file an administrator left beside
# the executable into $XDG_CONFIG_HOME/WavelarkU/, plays the default station it names, saves
# the volume there and writes the licence beside it; the administrator's file and the folder
# the program was started in stay as they were.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

build_dir=$2
prefix="$work/prefix"
cmake --install "$build_dir" --prefix "$prefix" > "$work/install.log" ||
  fail "cmake --install: $(cat "$work/install.log")"
per_user="$XDG_CONFIG_HOME/WavelarkU/wavelark.ini"

start_standin "$standin" media
WAVELARK_INI="$prefix/bin/wavelark.ini" write_ini '[OtherRadio]' \
  "Tone=$standin_http/stream/tone.mp3" '[Favorites]' 'MyRadio=Tone' '[Default]' 'StartRunDefault=1'
cp "$prefix/bin/wavelark.ini" "$work/administrators.ini"
unset WAVELARK_INI

start_wavelark "$prefix/bin/wavelark"
wait_until_sound_is audible
xdotool windowfocus --sync "$wid" key ctrl+x
wait_for_exit "Ctrl+X"

WAVELARK_INI="$per_user" read_ini | grep -qx 'MyRadio=Tone' || fail "no copy in $per_user"
WAVELARK_INI="$per_user" read_ini | grep -q '^hVolume=' || fail "the volume was not saved per user"
cmp -s "$prefix/bin/wavelark.ini" "$work/administrators.ini" ||
  fail "the administrator's file changed"
[ -f "$XDG_CONFIG_HOME/WavelarkU/Mediaforge[Lite]_LICENSE.txt" ] ||
  fail "no licence beside the per-user file"
[ ! -e "$work/Mediaforge[Lite]_LICENSE.txt" ] ||
  fail "a licence in the folder the program started in"
echo "installed prefix passed"
