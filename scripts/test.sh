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
cmake --build "$BUILD" -j "$TAV_JOBS" --target "${ASAN_TARGETS[@]}"

cmake -S "$TAV_ROOT" -B "$TSAN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${DEBUG_FLAGS[@]}" \
  -DTAV_TSAN=ON -DTAV_WERROR="$WERROR" -DTAV_BUILD_TESTS=ON >/dev/null
if [ ${#AREAS[@]} -gt 0 ]; then
  # Only the areas that have threaded tests have a ThreadSanitizer program.
  TSAN_TARGETS=()
  for target in "${ASAN_TARGETS[@]}"; do
    if ninja -C "$TSAN_BUILD" -t query "$target" >/dev/null 2>&1; then TSAN_TARGETS+=("$target"); fi
  done
fi
if [ ${#TSAN_TARGETS[@]} -gt 0 ]; then
  cmake --build "$TSAN_BUILD" -j "$TAV_JOBS" --target "${TSAN_TARGETS[@]}"
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_QPA_PLATFORM=offscreen

ctest --test-dir "$BUILD" --output-on-failure -j "$TAV_JOBS" "${CTEST_FILTER[@]}" "$@"
if [ ${#TSAN_TARGETS[@]} -gt 0 ]; then
  TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1 suppressions=$TAV_ROOT/scripts/tsan.supp}" \
    ctest --test-dir "$TSAN_BUILD" --output-on-failure -j "$TAV_JOBS" "${CTEST_FILTER[@]}" "$@"
fi
