#!/usr/bin/env bash
# Installs what is missing, builds every target with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test through CTest; the benchmark
# programs are built too and each is started once to list its cases. The tests
# of code shared across threads then run once more under ThreadSanitizer.
#
#   scripts/test.sh [ctest arguments...]
#
# TAV_AREAS="providers app" limits the build and the run to those areas' test
# programs (and their ThreadSanitizer runs), for a quick check while working.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
bash "$TAV_ROOT/scripts/install-deps.sh"

BUILD="$TAV_ROOT/build/test"
TSAN_BUILD="$TAV_ROOT/build/tsan"
WERROR=OFF
# Line tables only, so a sanitizer's report names files and lines; CI, which
# builds everything from scratch, leaves them out (a tenth of each compile):
# its reports still name the functions.
DEBUG_INFO=-g1
if [ "${CI:-}" = "true" ]; then WERROR=ON; DEBUG_INFO=-g0; fi
# Without a compiler cache (which keys on these flags, so they are left out
# when it is used) the assembler reads the compiler's output through a pipe
# instead of a temporary file, and where memory allows 3 GiB per job GCC
# collects its garbage less often: a twelfth less time, a fifth more memory.
if [ -n "${CCACHE_DISABLE:-}" ]; then
  DEBUG_INFO="$DEBUG_INFO -pipe"
  MEMORY_KIB=$(awk '$1 == "MemTotal:" { print $2 }' /proc/meminfo)
  if [ $(( MEMORY_KIB / TAV_JOBS )) -ge $(( 3 * 1024 * 1024 )) ]; then
    DEBUG_INFO="$DEBUG_INFO --param=ggc-min-heapsize=1048576"
  fi
fi
# Thin archives: less to write and link.
DEBUG_FLAGS=(-DCMAKE_CXX_FLAGS_DEBUG="$DEBUG_INFO"
  "-DCMAKE_CXX_ARCHIVE_CREATE=<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>"
  "-DCMAKE_CXX_ARCHIVE_APPEND=<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")

AREAS=(${TAV_AREAS:-})
ASAN_TARGETS=(all)
TSAN_TARGETS=(tav_tsan_tests)
CTEST_FILTER=()
if [ ${#AREAS[@]} -gt 0 ]; then
  ASAN_TARGETS=("${AREAS[@]/#/tav_}")
  ASAN_TARGETS=("${ASAN_TARGETS[@]/%/_tests}")
  # Long test programs run as several shares (name_<i>_of_<n>) under CTest, and
  # the window-manager tests of an area once more under openbox (name_window_manager).
  CTEST_FILTER=(-R "^($(IFS='|'; echo "${AREAS[*]}"))(_threads|_window_manager)?(_[0-9]+_of_[0-9]+)?\$")
fi

cmake -S "$TAV_ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${DEBUG_FLAGS[@]}" \
  -DTAV_SANITIZE=ON -DTAV_WERROR="$WERROR" -DTAV_BUILD_TESTS=ON -DTAV_BUILD_BENCH=ON >/dev/null
cmake -S "$TAV_ROOT" -B "$TSAN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${DEBUG_FLAGS[@]}" \
  -DTAV_TSAN=ON -DTAV_WERROR="$WERROR" -DTAV_BUILD_TESTS=ON >/dev/null
if [ ${#AREAS[@]} -gt 0 ]; then
  # Only the areas that have threaded tests have a ThreadSanitizer program.
  TSAN_TARGETS=()
  for target in "${ASAN_TARGETS[@]}"; do
    if ninja -C "$TSAN_BUILD" -t query "$target" >/dev/null 2>&1; then TSAN_TARGETS+=("$target"); fi
  done
fi

cmake --build "$BUILD" -j "$TAV_JOBS" --target "${ASAN_TARGETS[@]}"
tav_drop_objects "$BUILD"

# With TAV_BESIDE=1 (.ci/run sets it) the ThreadSanitizer build runs beside the
# AddressSanitizer tests, followed by the command in TAV_BESIDE_AFTER (the fuzz
# build in CI), beside the tests that are left: at idle priority, so they take
# only the cycles the tests leave while waiting on timers, sockets and child
# programs, and never hold a test up. They run in a process group of their own
# (a failed run stops it whole); each one's output is shown once it is done.
TSAN_LOG="$TSAN_BUILD/beside.log"
AFTER_LOG="$BUILD/beside_after.log"
rm -f "$TSAN_BUILD/.built" "$TSAN_BUILD/.failed"
build_tsan() {  # <build folder> <jobs> <targets...>
  local build="$1" jobs="$2"
  shift 2
  if [ $# -gt 0 ]; then
    cmake --build "$build" -j "$jobs" --target "$@"
    tav_drop_objects "$build"
  fi
}
build_beside() {  # <build folder> <jobs> <log> <after command> <after log> <targets...>
  local build="$1" jobs="$2" log="$3" after="$4" after_log="$5"
  shift 5
  if ! build_tsan "$build" "$jobs" "$@" >"$log" 2>&1; then
    touch "$build/.failed"
    exit 1
  fi
  touch "$build/.built"
  if [ -n "$after" ]; then TAV_JOBS="$jobs" bash -c "$after" >"$after_log" 2>&1; fi
}
export -f build_tsan build_beside tav_drop_objects
BESIDE=""
stop_beside() { if [ -n "$BESIDE" ]; then kill -- "-$BESIDE" 2>/dev/null || true; fi; }
trap stop_beside EXIT
if [ "${TAV_BESIDE:-}" = "1" ]; then
  # One job per 4 GiB of memory at most, so that a build and the tests beside
  # it fit in memory together.
  BESIDE_JOBS=$(( $(awk '$1 == "MemTotal:" { print $2 }' /proc/meminfo) / (4 * 1024 * 1024) ))
  if [ "$BESIDE_JOBS" -gt "$TAV_JOBS" ]; then BESIDE_JOBS=$TAV_JOBS; fi
  if [ "$BESIDE_JOBS" -lt 1 ]; then BESIDE_JOBS=1; fi
  setsid chrt --idle 0 bash -c 'build_beside "$@"' _ "$TSAN_BUILD" "$BESIDE_JOBS" "$TSAN_LOG" \
    "${TAV_BESIDE_AFTER:-}" "$AFTER_LOG" "${TSAN_TARGETS[@]}" &
  BESIDE=$!
else
  build_tsan "$TSAN_BUILD" "$TAV_JOBS" "${TSAN_TARGETS[@]}"
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_QPA_PLATFORM=offscreen

ctest --test-dir "$BUILD" --output-on-failure -j "$TAV_JOBS" "${CTEST_FILTER[@]}" "$@"
tav_drop_programs "$BUILD"
if [ -n "$BESIDE" ]; then
  while [ ! -e "$TSAN_BUILD/.built" ] && [ ! -e "$TSAN_BUILD/.failed" ]; do
    if [ -z "$(jobs -rp)" ]; then touch "$TSAN_BUILD/.failed"; fi
    sleep 2
  done
  cat "$TSAN_LOG"
  if [ -e "$TSAN_BUILD/.failed" ]; then
    echo "The ThreadSanitizer build failed" >&2
    exit 1
  fi
fi
if [ ${#TSAN_TARGETS[@]} -gt 0 ]; then
  TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1 suppressions=$TAV_ROOT/scripts/tsan.supp}" \
    ctest --test-dir "$TSAN_BUILD" --output-on-failure -j "$TAV_JOBS" "${CTEST_FILTER[@]}" "$@"
  tav_drop_programs "$TSAN_BUILD"
fi
if [ -n "$BESIDE" ]; then
  status=0
  wait "$BESIDE" || status=$?
  BESIDE=""
  if [ -n "${TAV_BESIDE_AFTER:-}" ]; then cat "$AFTER_LOG"; fi
  if [ "$status" -ne 0 ]; then
    echo "$TAV_BESIDE_AFTER failed (exit status $status)" >&2
    exit "$status"
  fi
fi
