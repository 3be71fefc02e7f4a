#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through ctest.
# WAVELARK_SANITIZE=thread|address runs the suites under that sanitizer in build-<name>/.
# WAVELARK_TARGETS="a b" builds only those targets (the sanitizer runs need no window).
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh

build_dir=build
cmake_args=(-G Ninja)
if [ -n "${WAVELARK_SANITIZE:-}" ]; then
  build_dir="build-${WAVELARK_SANITIZE}"
  cmake_args+=(-DWAVELARK_SANITIZE="${WAVELARK_SANITIZE}" -DCMAKE_BUILD_TYPE=Debug)
fi
if command -v ccache >/dev/null; then cmake_args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi

cmake -S . -B "$build_dir" "${cmake_args[@]}"
read -r -a targets <<< "${WAVELARK_TARGETS:-all}"
cmake --build "$build_dir" --target "${targets[@]}"
ctest --test-dir "$build_dir" --output-on-failure --timeout 300 "$@"
