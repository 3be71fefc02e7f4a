#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the stand-in services need.
# Idempotent: packages already present are skipped, so a second run costs a dpkg query.
set -euo pipefail

packages=(
  # toolchain, and a compiler cache that the builds of one machine share
  cmake ninja-build g++ pkg-config ccache
  # window, tray, clipboard; offscreen platform for widget tests; Qt's own texts in Chinese
  qt6-base-dev qt6-qpa-plugins qt6-translations-l10n
  # FFmpeg 5.1 and SDL 2 headers (the libraries are opened at run time)
  libavformat-dev libavcodec-dev libavutil-dev libavfilter-dev
  libswresample-dev libswscale-dev libavdevice-dev libsdl2-dev
  # HTTP client, TLS, pattern extraction, hot key
  libcurl4-openssl-dev libssl-dev openssl ca-certificates libpcre2-dev libx11-dev
  # fuzz targets (scripts/fuzz.sh): clang and its libFuzzer and sanitizer runtimes
  clang libclang-rt-14-dev
  # tests, benchmarks, loopback servers
  googletest libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  # fixtures and a benchmark peer (ffplay), end-to-end window tests, Traditional Chinese captions
  ffmpeg xvfb xdotool imagemagick fonts-noto-cjk
  # another keyboard layout in the X server (setxkbmap) for the favourite keys' test
  x11-xkb-utils
  # a real desktop launcher (gio launch) for the autostart entry
  libglib2.0-bin
  # the media controls' tests: a private session bus, the desktop's controller, the root window
  dbus playerctl x11-utils
  # a real Icecast 2 server for the engine's live-MP3 start and in-stream title tests
  icecast2
  # the benchmarks: the other peer, their scripts, the profiler and the wait tracer
  mpv python3 valgrind strace
  # the package: icons rendered from their drawings, the .deb's library dependencies (file,
  # dpkg-shlibdeps), its checks (lintian, the desktop entry's and metainfo's validators)
  librsvg2-bin file dpkg-dev lintian desktop-file-utils appstream
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
