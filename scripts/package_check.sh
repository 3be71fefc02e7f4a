#!/usr/bin/env bash
# Builds the .deb, checks it with lintian (an error fails), installs it with apt and starts
# the installed program from its menu entry in a private X server, where it must play a
# station of the stand-in (its sound captured by SDL's disk driver) with its configuration
# and licence in the per-user folder. Usage: scripts/package_check.sh [BUILD_DIR]; the package
# is built in a folder of its own (default build-deb/, reused by the next run) with the
# distribution's compiler and linker flags, every hardening feature on, as a Debian package
# build would use them.
# Installs into the system: meant for CI's throwaway machine or a developer's own.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-build-deb}
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

if [ -z "${WL_PACKAGE_IN_XVFB:-}" ]; then
  scripts/setup.sh
  mapfile -t cmake_args < <(scripts/hardening-flags.sh)
  cmake_args=(-G Ninja "${cmake_args[@]}")
  if command -v ccache >/dev/null; then cmake_args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
  cmake -S . -B "$build_dir" "${cmake_args[@]}" > /dev/null
  cmake --build "$build_dir" --target wavelark wavelark-play wavelark-package-files \
    wavelark-standin
  rm -f "$build_dir"/wavelark_*.deb
  (cd "$build_dir" && cpack -G DEB)
  deb=$(realpath "$build_dir"/wavelark_*.deb)

  recommends=$(dpkg-deb -f "$deb" Recommends)
  for wanted in fonts-noto-cjk qt6-wayland; do
    [[ ", $recommends, " == *", $wanted, "* ]] ||
      { echo "FAIL: the package does not recommend $wanted (Recommends: $recommends)"; exit 1; }
  done

  echo "package_check: lintian $deb"
  # Warnings fail too, and so do the information tags of missing hardening.
  lintian --fail-on error,warning --info "$deb" | tee "$build_dir/lintian.txt"
  if grep -q 'hardening-' "$build_dir/lintian.txt"; then
    echo "FAIL: lintian finds a binary built without hardening"
    exit 1
  fi

  echo "package_check: installing $deb"
  # --reinstall: a package of the same version left by an earlier run is replaced too.
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" \
    apt-get install -y -qq --no-install-recommends --reinstall "$deb"
  # The rest runs inside a private X server.
  WL_PACKAGE_IN_XVFB=1 exec xvfb-run -a -s '-screen 0 800x600x24' bash "$0" "$@"
fi

desktop_entry=/usr/share/applications/wavelark.desktop
for installed in /usr/bin/wavelark /usr/bin/wavelark-play "$desktop_entry" \
                 /usr/share/metainfo/org.wavelark.WavelarkU.metainfo.xml \
                 /usr/share/icons/hicolor/48x48/apps/wavelark.png \
                 /usr/share/icons/hicolor/scalable/apps/wavelark.svg; do
  [ -e "$installed" ] || { echo "FAIL: the package did not install $installed"; exit 1; }
done
desktop-file-validate "$desktop_entry"
appstreamcli validate --no-net /usr/share/metainfo/org.wavelark.WavelarkU.metainfo.xml

work=$(mktemp -d)
standin_pid=
wavelark_pid=
cleanup() {
  local pid
  for pid in $wavelark_pid $standin_pid; do
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

# The stand-in's services on free ports, its audio shared with the build's end-to-end tests.
"$build_dir/bin/wavelark-standin" --dir "$work/svc" --portal-port 0 --http-port 0 \
  --media "$build_dir/standin-test-media" 2> "$work/standin.log" &
standin_pid=$!
for _ in $(seq 1800); do [ -f "$work/svc/media-ready" ] && break; sleep 0.1; done
[ -f "$work/svc/media-ready" ] || fail "the stand-in is not ready: $(cat "$work/standin.log")"
http=$(sed -n 's/^http=//p' "$work/svc/ready")
portal=$(sed -n 's/^portal=//p' "$work/svc/ready")

# A user with no configuration beside the program: the per-user file names a station of the
# stand-in and asks for the default station at start-up.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
unset WAVELARK_INI
config="$XDG_CONFIG_HOME/WavelarkU"
mkdir -p "$config" "$work/launched-from"
{
  printf '\xff\xfe'
  printf '%s\r\n' '[OtherRadio]' "Tone=http://127.0.0.1:$http/stream/tone.mp3" \
    '[Favorites]' 'MyRadio=Tone' '[Default]' 'StartRunDefault=1' |
    iconv -f UTF-8 -t UTF-16LE
} > "$config/wavelark.ini"

export WAVELARK_PORTAL="https://127.0.0.1:$portal" WAVELARK_CA_FILE="$work/svc/ca.pem"
export WAVELARK_SONGPAGE="http://127.0.0.1:$http" WAVELARK_VERSIONCHECK="http://127.0.0.1:$http"
export WAVELARK_DOWNLOADPAGE="http://127.0.0.1:$http/download"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/capture.raw" QT_QPA_PLATFORM=xcb

echo "package_check: starting $desktop_entry"
(cd "$work/launched-from" && gio launch "$desktop_entry")
wid=$(timeout 30 xdotool search --sync --onlyvisible --name '^Wavelark U' | head -n1) || true
[ -n "$wid" ] || fail "no window of the installed program"
wavelark_pid=$(xdotool getwindowpid "$wid")
[ "$(readlink "/proc/$wavelark_pid/exe")" = /usr/bin/wavelark ] ||
  fail "the window is not the installed program's"

# Sound: any sample that is not zero in the capture.
heard=
for _ in $(seq 150); do
  if [ -s "$work/capture.raw" ] && [ -n "$(tr -d '\0' < "$work/capture.raw" | head -c 1)" ]; then
    heard=1
    break
  fi
  sleep 0.2
done
[ -n "$heard" ] ||
  fail "no sound from the default station ($(stat -c %s "$work/capture.raw" 2>/dev/null || echo 0) bytes)"

# Ctrl+X ends the program, which saves its volume into the per-user file.
xdotool windowfocus --sync "$wid" key ctrl+x
for _ in $(seq 100); do kill -0 "$wavelark_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$wavelark_pid" 2>/dev/null && fail "the program did not end on Ctrl+X"
wavelark_pid=

iconv -f UTF-16LE -t UTF-8 < "$config/wavelark.ini" | tr -d '\r' | grep -q '^hVolume=' ||
  fail "the volume was not saved in $config/wavelark.ini"
[ -f "$config/Mediaforge[Lite]_LICENSE.txt" ] || fail "no licence file beside the configuration"
[ -z "$(ls -A "$work/launched-from")" ] ||
  fail "files left in the folder it was started from: $(ls -A "$work/launched-from")"
[ ! -e /usr/bin/wavelark.ini ] || fail "a configuration file beside the installed program"
echo "package_check: passed"
