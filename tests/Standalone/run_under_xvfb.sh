#!/usr/bin/env bash
# Runs a command with DISPLAY set to a new Xvfb server that it stops again by PID.
#   run_under_xvfb.sh COMMAND [ARGS...]
set -euo pipefail
. "$(dirname "$0")/../support/private-xvfb.sh"
log=$(mktemp /tmp/orvvix-xvfb.XXXXXX)
XVFB_PID=""
trap '[ -z "$XVFB_PID" ] || { kill "$XVFB_PID" 2>/dev/null || true; wait "$XVFB_PID" 2>/dev/null || true; }; rm -f "$log"' EXIT
start_private_xvfb "$log" || { echo "Xvfb did not start" >&2; cat "$log" >&2; exit 1; }
export DISPLAY=$XVFB_DISPLAY ORV_REQUIRE_DISPLAY=1
"$@"
