#!/usr/bin/env bash
# Installs what is missing, builds every target with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test through CTest; the benchmark
# programs are built too and each is started once to list its cases.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
bash "$TAV_ROOT/scripts/install-deps.sh"

BUILD="$TAV_ROOT/build/test"
WERROR=OFF
if [ "${CI:-}" = "true" ]; then WERROR=ON; fi
# Line tables only and thin archives: less to compile, write and link.
DEBUG_FLAGS=(-DCMAKE_CXX_FLAGS_DEBUG=-g1
  "-DCMAKE_CXX_ARCHIVE_CREATE=<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>"
  "-DCMAKE_CXX_ARCHIVE_APPEND=<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
cmake -S "$TAV_ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${DEBUG_FLAGS[@]}" \
  -DTAV_SANITIZE=ON -DTAV_WERROR="$WERROR" -DTAV_BUILD_TESTS=ON -DTAV_BUILD_BENCH=ON
cmake --build "$BUILD" -j "$TAV_JOBS"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_QPA_PLATFORM=offscreen

# Tests of code shared across threads run once more under ThreadSanitizer; they
# are the test cases whose suite or test name contains "Threads".
TSAN_BUILD="$TAV_ROOT/build/tsan"
cmake -S "$TAV_ROOT" -B "$TSAN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${DEBUG_FLAGS[@]}" \
  -DTAV_TSAN=ON -DTAV_WERROR="$WERROR" -DTAV_BUILD_TESTS=ON >/dev/null
cmake --build "$TSAN_BUILD" -j "$TAV_JOBS" --target tav_tsan_tests

ctest --test-dir "$BUILD" --output-on-failure -j "$TAV_JOBS" "$@"
TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1 suppressions=$TAV_ROOT/scripts/tsan.supp}" \
  ctest --test-dir "$TSAN_BUILD" --output-on-failure -j "$TAV_JOBS" "$@"
