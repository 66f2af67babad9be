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
export TAV_JOBS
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

# With TAV_BESIDE=1 (.ci/run sets it) the ThreadSanitizer build, and then the
# command in TAV_BESIDE_AFTER (the fuzz build in CI), run beside the tests in a
# process group of their own: at idle priority, so they take only the cycles
# the tests leave while waiting on timers, sockets and child programs, and
# never hold a test up, and with a job count that leaves the tests room in
# memory. Where the tests are done before the build they need next, a build
# still going is stopped and finished in the foreground with every job (ninja
# keeps what it has compiled). The output is shown once each build is done.
BESIDE=""
BESIDE_LOG=""
stop_beside() { if [ -n "$BESIDE" ]; then kill -- "-$BESIDE" 2>/dev/null || true; fi; }
trap stop_beside EXIT
# One job per 4 GiB of memory at most, so that a build and the tests beside it
# fit in memory together.
BESIDE_JOBS=$(( $(awk '$1 == "MemTotal:" { print $2 }' /proc/meminfo) / (4 * 1024 * 1024) ))
if [ "$BESIDE_JOBS" -gt "$TAV_JOBS" ]; then BESIDE_JOBS=$TAV_JOBS; fi
if [ "$BESIDE_JOBS" -lt 1 ]; then BESIDE_JOBS=1; fi
# One build: the build, a mark once it is done, then the build folder's
# objects dropped. With the mark in place the build is done; without it no
# object has gone yet, and the build can start again where ninja stopped.
build_step() {  # <mark> <build folder> <command>
  local lean="${TAV_LEAN:-}"
  TAV_LEAN="" bash -c "$3"
  touch "$1"
  TAV_LEAN="$lean" tav_drop_objects "$2"
}
build_steps() {  # (<mark> <build folder> <command>)...
  while [ $# -ge 3 ]; do
    build_step "$1" "$2" "$3"
    shift 3
  done
}
export -f build_step build_steps tav_drop_objects
start_beside() {  # <log> (<mark> <build folder> <command>)...
  BESIDE_LOG="$1"
  shift
  local i
  for (( i = 1; i <= $#; i += 3 )); do rm -f "${!i}"; done
  if [ "${TAV_BESIDE:-}" = "1" ]; then
    TAV_JOBS="$BESIDE_JOBS" setsid chrt --idle 0 bash -c 'build_steps "$@"' _ "$@" >"$BESIDE_LOG" 2>&1 &
    BESIDE=$!
  else
    build_steps "$@"
  fi
}
end_beside() {  # waits for the builds beside to end
  if [ -z "$BESIDE" ]; then return 0; fi
  local status=0
  wait "$BESIDE" || status=$?
  BESIDE=""
  cat "$BESIDE_LOG"
  if [ "$status" -ne 0 ]; then
    echo "The build beside the tests failed (exit status $status)" >&2
    exit "$status"
  fi
}
finish_beside() {  # <mark> <build folder> <command>: that build done, here if need be
  if [ -z "$BESIDE" ]; then return 0; fi
  while [ ! -e "$1" ] && kill -0 "$BESIDE" 2>/dev/null; do
    if [ "$BESIDE_JOBS" -lt "$TAV_JOBS" ]; then
      stop_beside
      wait "$BESIDE" 2>/dev/null || true
      BESIDE=""
      cat "$BESIDE_LOG"
      echo "(finishing in the foreground with $TAV_JOBS jobs)"
      build_step "$1" "$2" "$3"
      return 0
    fi
    sleep 2
  done
  if [ ! -e "$1" ]; then end_beside; echo "The build beside the tests stopped before: $3" >&2; exit 1; fi
}

TSAN_STEP=("$TSAN_BUILD/.built" "$TSAN_BUILD" "true")
if [ ${#TSAN_TARGETS[@]} -gt 0 ]; then
  TSAN_STEP[2]="cmake --build '$TSAN_BUILD' -j \"\$TAV_JOBS\" --target ${TSAN_TARGETS[*]}"
fi
AFTER_STEP=()
if [ -n "${TAV_BESIDE_AFTER:-}" ]; then
  AFTER_STEP=("$BUILD/.after_built" "${TAV_BESIDE_AFTER_BUILD:-$BUILD}" "$TAV_BESIDE_AFTER")
fi
start_beside "$TSAN_BUILD/beside.log" "${TSAN_STEP[@]}" "${AFTER_STEP[@]}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_QPA_PLATFORM=offscreen

ctest --test-dir "$BUILD" --output-on-failure -j "$TAV_JOBS" "${CTEST_FILTER[@]}" "$@"
tav_drop_programs "$BUILD"
finish_beside "${TSAN_STEP[@]}"
# A build stopped and finished here leaves the next one to start beside the
# ThreadSanitizer tests.
if [ -z "$BESIDE" ] && [ ${#AFTER_STEP[@]} -gt 0 ] && [ ! -e "${AFTER_STEP[0]}" ]; then
  start_beside "$BUILD/beside_after.log" "${AFTER_STEP[@]}"
fi
if [ ${#TSAN_TARGETS[@]} -gt 0 ]; then
  TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1 suppressions=$TAV_ROOT/scripts/tsan.supp}" \
    ctest --test-dir "$TSAN_BUILD" --output-on-failure -j "$TAV_JOBS" "${CTEST_FILTER[@]}" "$@"
  tav_drop_programs "$TSAN_BUILD"
fi
if [ ${#AFTER_STEP[@]} -gt 0 ]; then finish_beside "${AFTER_STEP[@]}"; fi
end_beside
