#!/usr/bin/env bash
# Runs a command with DISPLAY set to a new Xvfb server that it stops again by PID.
#   run_under_xvfb.sh COMMAND [ARGS...]
set -euo pipefail
work=$(mktemp -d /tmp/orvvix-xvfb.XXXXXX)
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 200); do
    [ -s "$work/display" ] && break
    sleep 0.05
done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")" ORV_REQUIRE_DISPLAY=1
"$@"
