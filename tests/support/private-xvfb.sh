# Sourced by the scripts that need a display. start_private_xvfb [LOG] starts Xvfb on a free
# display number of its own, never :0: JUCE connects to ":0.0" when DISPLAY is unset, so a
# server there would catch every display-less process on the machine and take them down when
# it stops. Sets XVFB_PID and XVFB_DISPLAY (":N"); fails when no server came up.
start_private_xvfb() {
    local log=${1:-/dev/null} ready n try i
    ready=$(mktemp)
    for (( try = 0; try < 20; ++try )); do
        n=$(( 100 + RANDOM % 900 ))
        [ -e "/tmp/.X$n-lock" ] && continue
        # -displayfd with a fixed number: the server writes it once it accepts connections,
        # and exits when another server holds that number.
        Xvfb ":$n" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$ready" >>"$log" 2>&1 &
        XVFB_PID=$!
        for (( i = 0; i < 400; ++i )); do
            if [ -s "$ready" ]; then
                XVFB_DISPLAY=":$n"
                rm -f "$ready"
                return 0
            fi
            kill -0 "$XVFB_PID" 2>/dev/null || break
            sleep 0.05
        done
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
    done
    rm -f "$ready"
    return 1
}
