#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks (Release) and runs them.
# --smoke runs each benchmark once, briefly, only to prove it still works.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
bash "$TAV_ROOT/scripts/install-deps.sh"

BUILD="$TAV_ROOT/build/bench"
WERROR=OFF
if [ "${CI:-}" = "true" ]; then WERROR=ON; fi
cmake -S "$TAV_ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTAV_BUILD_TESTS=OFF -DTAV_BUILD_BENCH=ON -DTAV_WERROR="$WERROR"
cmake --build "$BUILD" -j "$TAV_JOBS"

ARGS=()
if [ "${1:-}" = "--smoke" ]; then
  # Each benchmark program starts and lists its cases; the measured runs are left to a full run.
  ARGS=(--benchmark_list_tests=true)
  shift
fi
for bin in "$BUILD"/bin/tav_*_bench; do
  [ -x "$bin" ] || continue
  echo "== $(basename "$bin")"
  "$bin" "${ARGS[@]}" "$@"
done
