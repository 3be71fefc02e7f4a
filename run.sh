#!/usr/bin/env bash
# Installs what is missing, builds, starts the stand-in services on loopback and the player.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
cmake_args=(-G Ninja)
if command -v ccache >/dev/null; then cmake_args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B build "${cmake_args[@]}"
# Only the programs it runs: the tests are ./test.sh's business.
cmake --build build --target wavelark wavelark-standin

standin_pid=
if [ -x build/bin/wavelark-standin ]; then
  build/bin/wavelark-standin --dir build/standin &
  standin_pid=$!
  trap 'kill "$standin_pid" 2>/dev/null || true' EXIT
  export WAVELARK_CA_FILE="${WAVELARK_CA_FILE:-$PWD/build/standin/ca.pem}"
  for _ in $(seq 100); do [ -f build/standin/ready ] && break; sleep 0.1; done
  # A first run gets the stand-in's stations; a configuration file of the user's is kept.
  if [ ! -f build/bin/wavelark.ini ] && [ -f build/standin/wavelark.ini.sample ]; then
    cp build/standin/wavelark.ini.sample build/bin/wavelark.ini
  fi
fi
# The program writes its licence file into, and looks for media libraries in, its working folder.
cd build/bin
./wavelark
