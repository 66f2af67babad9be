#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang 14 under AddressSanitizer and
# UndefinedBehaviorSanitizer, then runs each one for a number of seconds.
#
#   scripts/fuzz.sh [--seconds N] [--parallel N] [target...]
#       runs the named targets (default: all) for N seconds each (default 60),
#       N of them at a time (default 2); fails when any target finds an input
#       that crashes, trips a sanitizer, hangs over 1 s or allocates too much.
#       Findings are kept in build/fuzz/findings/<target>/.
#   scripts/fuzz.sh --build-only | --no-build [--seconds N] [--parallel N] [target...]
#       only builds the targets, or runs them as the last build left them.
#   scripts/fuzz.sh --seeds
#       rewrites the seed corpora fuzz/corpus/<target>/ from the code's own writers.
#   scripts/fuzz.sh --coverage [target...]
#       builds the targets with clang's source-based coverage (build/fuzz-coverage),
#       runs each once over its seeds and the inputs earlier runs kept, and writes
#       what of the project's sources it reached, per file, to
#       build/fuzz-coverage/reports/<target>.txt (llvm-cov's report; add
#       --show-lines for the lines themselves: build/fuzz-coverage/reports/<target>/).
#
# Inputs each run adds are kept in build/fuzz/corpus/<target>/; the checked-in
# seeds stay as they are.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
bash "$TAV_ROOT/scripts/install-deps.sh"

SECONDS_EACH=60
PARALLEL=2
SEEDS=false
COVERAGE=false
SHOW_LINES=false
BUILD_STEP=true
RUN_STEP=true
TARGETS=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) SECONDS_EACH="$2"; shift 2 ;;
    --parallel) PARALLEL="$2"; shift 2 ;;
    --seeds) SEEDS=true; shift ;;
    --coverage) COVERAGE=true; shift ;;
    --show-lines) SHOW_LINES=true; shift ;;
    --build-only) RUN_STEP=false; shift ;;
    --no-build) BUILD_STEP=false; shift ;;
    *) TARGETS+=("$1"); shift ;;
  esac
done

BUILD="$TAV_ROOT/build/fuzz"
COVERAGE_FLAG=OFF
if [ "$COVERAGE" = true ]; then BUILD="$TAV_ROOT/build/fuzz-coverage"; COVERAGE_FLAG=ON; fi
# As in the test build: line tables for a finding's report, none in CI. CI
# also compiles without the precompiled header when it uses the compiler
# cache: clang's names the folder it was built in, so no other clone could
# reuse a cached object made with it. Without the cache the header saves a
# twentieth of the build, and the assembler reads from a pipe.
DEBUG_INFO=-g1
NO_PCH=OFF
if [ "${CI:-}" = "true" ]; then DEBUG_INFO=-g0; NO_PCH=ON; fi
if [ -n "${CCACHE_DISABLE:-}" ]; then NO_PCH=OFF; DEBUG_INFO="$DEBUG_INFO -pipe"; fi
BUILD_TARGETS=("${TARGETS[@]/%/_fuzz}")
if [ ${#TARGETS[@]} -eq 0 ]; then
  BUILD_TARGETS=(tav_fuzz_targets)
  for source in "$TAV_ROOT"/fuzz/*/*_fuzz.cpp; do
    TARGETS+=("$(basename "$source" _fuzz.cpp)")
  done
fi
if [ "$BUILD_STEP" = true ]; then
  cmake -S "$TAV_ROOT" -B "$BUILD" -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Debug \
    "-DCMAKE_CXX_FLAGS_DEBUG=-O1 $DEBUG_INFO" -DTAV_FUZZ=ON -DTAV_BUILD_TESTS=OFF -DTAV_BUILD_BENCH=OFF \
    -DCMAKE_DISABLE_PRECOMPILE_HEADERS="$NO_PCH" -DTAV_FUZZ_COVERAGE="$COVERAGE_FLAG" \
    "-DCMAKE_CXX_ARCHIVE_CREATE=<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>" \
    "-DCMAKE_CXX_ARCHIVE_APPEND=<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>" >/dev/null
  cmake --build "$BUILD" -j "$TAV_JOBS" --target "${BUILD_TARGETS[@]}"
  tav_drop_objects "$BUILD"
fi
if [ "$RUN_STEP" = false ]; then exit 0; fi

# A smaller quarantine than the default: its clean-up passes, which stall the
# input that triggers them, stay short.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:quarantine_size_mb=64}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$TAV_ROOT/fuzz/lsan.supp}"
export QT_QPA_PLATFORM=offscreen

if [ "$SEEDS" = true ]; then
  for target in "${TARGETS[@]}"; do
    rm -rf "$TAV_ROOT/fuzz/corpus/$target"
    TAV_FUZZ_WRITE_SEEDS="$TAV_ROOT/fuzz/corpus/$target" "$BUILD/bin/${target}_fuzz"
    echo "$target: $(ls "$TAV_ROOT/fuzz/corpus/$target" | wc -l) seeds"
  done
  exit 0
fi

if [ "$COVERAGE" = true ]; then
  mkdir -p "$BUILD/profiles" "$BUILD/reports"
  for target in "${TARGETS[@]}"; do
    corpora=("$TAV_ROOT/fuzz/corpus/$target")
    if [ -d "$TAV_ROOT/build/fuzz/corpus/$target" ]; then corpora+=("$TAV_ROOT/build/fuzz/corpus/$target"); fi
    rm -f "$BUILD/profiles/$target".*
    # -runs=0 runs every input of the corpora once and stops.
    LLVM_PROFILE_FILE="$BUILD/profiles/$target.profraw" "$BUILD/bin/${target}_fuzz" -runs=0 -timeout=10 \
      -rss_limit_mb=2048 "${corpora[@]}" >"$BUILD/profiles/$target.log" 2>&1 || true
    llvm-profdata-14 merge -sparse "$BUILD/profiles/$target.profraw" -o "$BUILD/profiles/$target.profdata"
    # The project's own sources only: not the fuzz target, the system's headers or generated files.
    only_project=(-ignore-filename-regex='^/usr/|/fuzz/|/build/')
    llvm-cov-14 report "$BUILD/bin/${target}_fuzz" -instr-profile="$BUILD/profiles/$target.profdata" \
      "${only_project[@]}" >"$BUILD/reports/$target.txt"
    if [ "$SHOW_LINES" = true ]; then
      llvm-cov-14 show "$BUILD/bin/${target}_fuzz" -instr-profile="$BUILD/profiles/$target.profdata" \
        "${only_project[@]}" -format=text -output-dir="$BUILD/reports/$target"
    fi
    echo "$target: $(grep -o 'INITED[^#]*' "$BUILD/profiles/$target.log" | head -1 | grep -o 'exec/s.*' || true)" \
      "$(tail -1 "$BUILD/reports/$target.txt" | awk '{ print "lines", $(NF-3), "missed of", $(NF-4) }')"
  done
  exit 0
fi

# One target: its log in build/fuzz/logs, "ok" or "FINDING" on the last line.
run_target() {
  local target="$1"
  local corpus="$BUILD/corpus/$target" findings="$BUILD/findings/$target" log="$BUILD/logs/$target.log"
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  # Inputs up to 64 KiB, and larger ones for the readers of archives and
  # containers, whose bombs and damaged chunk tables need room: 4 MiB for the
  # compressed archives, 1 MiB for the containers. No input may take more
  # than 1 s or allocate more than 256 MiB in one piece.
  local max_len=65536
  case "$target" in
    histdata_zip|hour_file) max_len=$((4 * 1024 * 1024)) ;;
    vaza_reader|ovttick_reader|ovtindex_reader|fxcp_codec|doza_reader|ovj_journal) max_len=$((1024 * 1024)) ;;
  esac
  local limits=(-timeout="${TAV_FUZZ_TIMEOUT:-1}" -max_len="$max_len" -malloc_limit_mb=256 -rss_limit_mb=2048)
  if TMPDIR="$SCRATCH" "$BUILD/bin/${target}_fuzz" -max_total_time="$SECONDS_EACH" "${limits[@]}" \
      -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "$TAV_ROOT/fuzz/corpus/$target" >"$log" 2>&1; then
    echo "$target: ok ($(grep -o 'cov: [0-9]*' "$log" | tail -1), $(grep -o 'exec/s: [0-9]*' "$log" | tail -1))"
    return 0
  fi
  # A timeout is a hang only when the input is slow on its own too: on a busy
  # machine an allocator's clean-up pass can stall one input past the limit.
  # Such an input is run again alone, three times; when it keeps within the
  # limit it is set aside in stalls/ and the run counts as passed.
  local finding
  finding="$(grep -o "Test unit written to .*" "$log" | tail -1 | sed 's/^Test unit written to //')"
  if [ -n "$finding" ] && [[ "$(basename "$finding")" == timeout-* ]] &&
      TMPDIR="$SCRATCH" "$BUILD/bin/${target}_fuzz" "${limits[@]}" "$finding" "$finding" "$finding" >>"$log" 2>&1; then
    mkdir -p "$BUILD/stalls/$target"
    mv "$finding" "$BUILD/stalls/$target/"
    echo "$target: ok, stopped early by a stall that does not repeat alone ($(grep -o 'cov: [0-9]*' "$log" | tail -1))"
    return 0
  fi
  echo "$target: FINDING (see $log and $findings)"
  tail -n 40 "$log"
  return 1
}
export -f run_target
# The targets' scratch files go to memory when it can hold them: a stalled disk
# must not pass for a hang of the reader.
SCRATCH="${TAV_FUZZ_TMPDIR:-/tmp}"
if [ -z "${TAV_FUZZ_TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then SCRATCH=/dev/shm; fi
export BUILD SECONDS_EACH TAV_ROOT SCRATCH

printf '%s\n' "${TARGETS[@]}" | xargs -P "$PARALLEL" -I{} nice -n 10 bash -c 'run_target "$@"' _ {}
