#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz/ with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) into build-fuzz/ and runs each for SECONDS (default 30) on a
# copy of its seed corpus. Fails on the first crash, leak, failed check or input slower than
# 30 s; the input that did it is kept as build-fuzz/runs/<target>/crash-* (or leak-*,
# timeout-*) and can be replayed with `build-fuzz/bin/fuzz_<target> <file>`.
# FUZZ_TARGETS="ini patterns" runs only those.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
scripts/setup.sh

build_dir=build-fuzz
cmake_args=(-G Ninja -DWAVELARK_FUZZ=ON -DCMAKE_BUILD_TYPE=Debug
            -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
if command -v ccache >/dev/null; then cmake_args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
read -r -a targets <<< "${FUZZ_TARGETS:-ini channel_list patterns reply_decoding comma_text option_split stream_title playlist}"

cmake -S . -B "$build_dir" "${cmake_args[@]}"
cmake --build "$build_dir" --target "${targets[@]/#/fuzz_}"

for target in "${targets[@]}"; do
  run="$build_dir/runs/$target"
  rm -rf "$run"
  mkdir -p "$run/corpus"
  cp -R "tests/fuzz/corpus/$target/." "$run/corpus/"
  options=(-max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1
           -artifact_prefix="$run/")
  if [ -f "tests/fuzz/$target.dict" ]; then options+=(-dict="tests/fuzz/$target.dict"); fi
  echo "fuzz: $target for ${seconds}s"
  if ! "$build_dir/bin/fuzz_$target" "${options[@]}" "$run/corpus" >"$run/log" 2>&1; then
    tail -n 60 "$run/log"
    echo "fuzz: $target FAILED (log: $run/log)"
    exit 1
  fi
  grep -E '^#[0-9]+[[:space:]]+DONE' "$run/log" || true
  echo "fuzz: $target corpus $(find "$run/corpus" -type f | wc -l) inputs"
done
echo "fuzz: ${#targets[@]} targets passed"
