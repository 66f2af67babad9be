#!/usr/bin/env bash
# Runs a test program on an X display of its own under a real window manager
# (Xvfb and openbox), for the tests of what a window manager does to stacking
# and focus, which the offscreen platform cannot show.
#
#   run_under_window_manager.sh <program> [arguments...]
#
# The display is the first free one (Xvfb chooses it), or TAV_TEST_DISPLAY's
# number when that is set. Without Xvfb or openbox the run is skipped: the exit
# code is 77, which CTest reports as a skip.
set -euo pipefail

SKIPPED=77
for tool in Xvfb openbox; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "Skipped: $tool is not installed (bash scripts/install-deps.sh installs it)."
    exit "$SKIPPED"
  fi
done

work="$(mktemp -d)"
xvfb=""
openbox_pid=""
finish() {
  if [ -n "$openbox_pid" ]; then kill "$openbox_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT

# Waits up to ten seconds for `test -e $1`.
wait_for_file() {
  for _ in $(seq 200); do
    if [ -e "$1" ]; then return 0; fi
    sleep 0.05
  done
  return 1
}

if [ -n "${TAV_TEST_DISPLAY:-}" ]; then
  Xvfb ":$TAV_TEST_DISPLAY" -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  display="$TAV_TEST_DISPLAY"
  wait_for_file "/tmp/.X11-unix/X$display" || { cat "$work/xvfb.log"; exit 1; }
else
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 200); do
    if [ -s "$work/display" ]; then break; fi
    sleep 0.05
  done
  display="$(tr -d '[:space:]' <"$work/display")"
  if [ -z "$display" ]; then cat "$work/xvfb.log"; exit 1; fi
fi
export DISPLAY=":$display"

# openbox runs its start-up command once it manages the screen.
openbox --sm-disable --startup "touch $work/managing" >"$work/openbox.log" 2>&1 &
openbox_pid=$!
wait_for_file "$work/managing" || { echo "openbox did not start:"; cat "$work/openbox.log"; exit 1; }

export QT_QPA_PLATFORM=xcb
"$@"
