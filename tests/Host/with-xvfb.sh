#!/usr/bin/env bash
# Runs a command on a private Xvfb display with openbox as its window manager (JUCE's windows
# need the atoms a window manager sets up): both started here, stopped by their PIDs on the way
# out. Xvfb picks a free display number itself (-displayfd), so parallel runs never collide.
set -euo pipefail
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
pid=$!
wm=""
trap 'for p in $wm $pid; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done; rm -f "$fifo"' EXIT
read -r -t 30 display <"$fifo"
export DISPLAY=":$display"
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
sleep 1 # openbox announces itself on the display before the first window opens
ORV_REQUIRE_DISPLAY=1 "$@"
