#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through ctest.
# WAVELARK_SANITIZE=thread|address runs the suites under that sanitizer in build-<name>/.
# WAVELARK_TARGETS="a b" builds only those targets (the sanitizer runs need no window).
# WAVELARK_HARDENED=1 builds build/ with the distribution's hardening flags, as the package
# is built: CI then packages that build instead of compiling it a second time.
# WAVELARK_PCH=ON precompiles the common headers: for a build from nothing, as CI's are.
# The tests run side by side, one for each core (WAVELARK_TEST_JOBS=N for another number);
# those that measure time run alone (RUN_SERIAL, see tests/CMakeLists.txt).
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh

build_dir=build
cmake_args=(-G Ninja)
if [ -n "${WAVELARK_SANITIZE:-}" ]; then
  build_dir="build-${WAVELARK_SANITIZE}"
  # Line tables are all a sanitizer's report needs: full debug information costs an eighth
  # of each compile and more of each link.
  cmake_args+=(-DWAVELARK_SANITIZE="${WAVELARK_SANITIZE}" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1)
fi
if [ -n "${WAVELARK_PCH:-}" ]; then
  cmake_args+=(-DWAVELARK_PCH="${WAVELARK_PCH}")
fi
if [ -z "${WAVELARK_SANITIZE:-}" ] && [ -n "${WAVELARK_HARDENED:-}" ]; then
  mapfile -t hardening < <(scripts/hardening-flags.sh)
  cmake_args+=("${hardening[@]}")
fi
if command -v ccache >/dev/null; then cmake_args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi

cmake -S . -B "$build_dir" "${cmake_args[@]}"
read -r -a targets <<< "${WAVELARK_TARGETS:-all}"
cmake --build "$build_dir" --target "${targets[@]}"
ctest --test-dir "$build_dir" --output-on-failure --timeout 300 -j "${WAVELARK_TEST_JOBS:-$(nproc)}" "$@"
