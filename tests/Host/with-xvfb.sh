#!/usr/bin/env bash
# Runs a command on a private Xvfb display with openbox as its window manager (JUCE's windows
# need the atoms a window manager sets up): both started here, stopped by their PIDs on the way
# out.
set -euo pipefail
. "$(dirname "$0")/../support/private-xvfb.sh"
XVFB_PID=""
wm=""
trap 'for p in $wm $XVFB_PID; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done' EXIT
start_private_xvfb || { echo "with-xvfb.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=$XVFB_DISPLAY
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
sleep 1 # openbox announces itself on the display before the first window opens
ORV_REQUIRE_DISPLAY=1 "$@"
