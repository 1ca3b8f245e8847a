#!/usr/bin/env bash
# The standalone program end to end on a JACK server's dummy driver and Xvfb: a take fed
# by a JACK client, its two files checked against the fed samples and an offline render,
# the settings file after SIGTERM and after a window-manager close, a server that stops
# mid-take, kill -9 mid-take, the paths without a display or without audio, the audio
# settings overlay (a second input, a connection made elsewhere, TEST, Escape), and the
# first start's recordings-folder prompt closed by a quit request.
# Stops everything it started, by PID.
#
#   standalone_e2e.sh APP ORVVIX_CLI FEEDER WAV_CHECK SOURCE_DIR
set -euo pipefail
APP=$1 CLI=$2 FEEDER=$3 CHECK=$4 SRC=$5
PRESET="$SRC/Resources/Presets/Factory/Default.orv"

t0=$(date +%s)
log() { echo "[e2e +$(( $(date +%s) - t0 ))s] $*"; }
die() { log "FAIL: $*"; exit 1; }

work=$(mktemp -d /tmp/orvvix-e2e.XXXXXX)
started=()
cleanup() {
    local pid
    for pid in "${started[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${started[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
    local limit=$1; shift
    local end=$(( $(date +%s%N) / 1000000 + limit * 1000 ))
    until "$@" >/dev/null 2>&1; do
        [ $(( $(date +%s%N) / 1000000 )) -lt $end ] || return 1
        sleep 0.05
    done
}

# Waits for a started process to end within $2 seconds; its exit code in $exit_code.
wait_exit() {
    local pid=$1 limit=$2 i
    for (( i = 0; i < limit * 20; ++i )); do
        if ! kill -0 "$pid" 2>/dev/null; then
            set +e; wait "$pid"; exit_code=$?; set -e
            return 0
        fi
        sleep 0.05
    done
    return 1
}

# ---- Servers ---------------------------------------------------------------------------
export JACK_DEFAULT_SERVER="orvvix-e2e-$$"
start_jack() {
    jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 > "$work/jackd.log" 2>&1 &
    J=$!
    started+=("$J")
    jack_wait -w -t 10 > /dev/null 2>&1 || die "the JACK server did not start"
}
stop_jack() {
    kill "$J"
    wait "$J" 2>/dev/null || true
}

start_jack
. "$SRC/tests/support/private-xvfb.sh"
start_private_xvfb "$work/xvfb.log" || die "Xvfb did not start"
started+=("$XVFB_PID")
export DISPLAY=$XVFB_DISPLAY
log "JACK server $JACK_DEFAULT_SERVER, display $DISPLAY"

# ---- Settings, recordings and the fed phrase --------------------------------------------
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
settings="$XDG_CONFIG_HOME/orvVIX/orvVIX.settings"
rec="$work/rec"
mkdir -p "$rec"
"$CLI" state save "$work/state.bin" --preset "$PRESET" --set inputGain=3 --set safeMode=0
# A settings file that knows the recordings folder and the sound of state.bin.
write_settings() {
    mkdir -p "$(dirname "$settings")"
    cat > "$settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="recordingsFolderPath" val="$rec"/>
  <VALUE name="recordingsFolderPrompted" val="1"/>
  <VALUE name="filterState" val="$("$CHECK" base64 "$work/state.bin")"/>
</PROPERTIES>
XML
}
write_settings
"$CLI" phrase --out "$work/phrase.wav" --seconds 2
"$CHECK" raw "$work/phrase.wav" "$work/fed.f32" 2 | sed 's/^/[e2e] phrase: /'

setting() { "$CHECK" setting "$settings" "$1"; }

# ---- The program ------------------------------------------------------------------------
start_app() {
    "$APP" > "$work/app.log" 2>&1 &
    A=$!
    started+=("$A")
}
find_window() {
    W=$(xdotool search --name '^orvVIX$' 2>/dev/null | head -n 1)
    [ -n "$W" ]
}
click() { xdotool mousemove --window "$W" "$1" "$2" click 1; }
MUTE_X=72 REC_X=800 BUTTON_Y=24

start_app_with_window() {
    start_app
    wait_for 20 find_window || { cat "$work/app.log"; die "no orvVIX window"; }
    wait_for 20 bash -c "jack_lsp | grep -qx 'orvVIX:in_1'" || die "no orvVIX ports on the JACK server"
    sleep 0.5
    # JUCE replaces its first X window while the window sets itself up: look again.
    find_window || die "the orvVIX window went away"
}

# ---- 1-4: a take fed by the JACK client -------------------------------------------------
start_app_with_window
log "window $W; $(grep -m1 'audio on' "$work/app.log" || true)"
"$FEEDER" feeder "$work/fed.f32" > "$work/feeder.log" 2>&1 &
F=$!
started+=("$F")
wait_for 10 grep -q ready "$work/feeder.log" || die "the feeder did not start"
jack_connect feeder:out orvVIX:in_1
jack_disconnect system:capture_1 orvVIX:in_1 2>/dev/null || true
sleep 0.5

click $MUTE_X $BUTTON_Y # MUTED -> LIVE
sleep 0.3

take_with_feed() {
    local plays_before
    plays_before=$(grep -c done "$work/feeder.log" || true)
    click $REC_X $BUTTON_Y
    wait_for 5 test -f "$rec/orvVIX Rec 1 DI.wav" || die "REC started no take"
    sleep 0.5
    kill -USR1 "$F"
    wait_for 10 bash -c "[ \$(grep -c done '$work/feeder.log') -gt $plays_before ]" || die "the feeder never finished"
    sleep 0.5
    click $REC_X $BUTTON_Y # STOP
    sleep 1
    xruns=$(grep done "$work/feeder.log" | tail -n 1 | sed 's/.*xruns=//')
}
# A take spoiled by xruns (a busy machine) is taken once more; one that is wrong without
# an xrun fails at once.
take_with_feed
if ! di_check=$("$CHECK" di "$rec/orvVIX Rec 1 DI.wav" "$work/fed.f32") && [ "$xruns" != "0" ]; then
    log "the take had $xruns xrun(s) and lost samples ($di_check); taking it once more"
    rm -f "$rec"/*.wav
    take_with_feed
fi
[ "$xruns" = "0" ] || log "the take had $xruns xrun(s)"

files=$(cd "$rec" && ls -1)
[ "$files" = "$(printf 'orvVIX Rec 1 Amp.wav\norvVIX Rec 1 DI.wav')" ] || die "unexpected take files: $files"
di_info=$("$CHECK" info "$rec/orvVIX Rec 1 DI.wav")
amp_info=$("$CHECK" info "$rec/orvVIX Rec 1 Amp.wav")
log "DI:  $di_info"
log "Amp: $amp_info"
di_frames=$(sed 's/.*frames=\([0-9]*\).*/\1/' <<< "$di_info")
for i in "$di_info" "$amp_info"; do
    grep -q "format=pcm bits=24 rate=48000" <<< "$i" || die "not 24-bit PCM at 48000 Hz"
    grep -q "metadata=0 chunks=RIFF,WAVE,JUNK,fmt,data$" <<< "$i" || die "unexpected chunks or metadata"
    grep -q "frames=$di_frames " <<< "$i" || die "DI and Amp lengths differ"
done
grep -q "channels=1 " <<< "$di_info" || die "the DI file is not mono"
grep -q "channels=2 " <<< "$amp_info" || die "the Amp file is not stereo"
[ $(( di_frames % 256 )) -eq 0 ] || die "length $di_frames is not a multiple of 256"

di_check=$("$CHECK" di "$rec/orvVIX Rec 1 DI.wav" "$work/fed.f32") || die "DI check: $di_check (xruns: $xruns)"
log "DI holds the fed samples bit for bit: $di_check"
"$CLI" render --in "$rec/orvVIX Rec 1 DI.wav" --out "$work/render.wav" --layout 1x2 --block 256 \
    --preset "$PRESET" --set inputGain=3 --set safeMode=1
amp_check=$("$CHECK" compare "$rec/orvVIX Rec 1 Amp.wav" "$work/render.wav" 1) \
    || die "Amp against render: $amp_check"
log "Amp against the offline render, in 24-bit steps: $amp_check"

# ---- 5: SIGTERM saves and exits 0 ---------------------------------------------------------
check_saved_settings() {
    local setup
    setup=$(setting audioSetup) || die "no audioSetup"
    grep -q 'deviceType="JACK"' <<< "$setup" || die "audioSetup: $setup"
    grep -q 'audioOutputDeviceName="system"' <<< "$setup" || die "audioSetup: $setup"
    [ "$(setting shouldMuteInput)" = "0" ] || die "shouldMuteInput is not 0"
    setting windowX > /dev/null && setting windowY > /dev/null || die "no window position"
    [ "$(setting orvvixStandaloneLastInput_49cc58bdc8f8d46)" = "capture_1" ] || die "no remembered JACK input"
    "$CHECK" unbase64 "$(setting filterState)" "$work/saved.bin" || die "filterState is not JUCE's Base64"
    "$CLI" state xml "$work/saved.bin" > "$work/saved.xml"
    grep -q '<PARAM id="inputGain" value="3.0"/>' "$work/saved.xml" || die "inputGain not saved as 3"
    grep -q '<PARAM id="safeMode" value="0.0"/>' "$work/saved.xml" || die "safeMode not saved off"
}
kill -TERM "$A"
wait_exit "$A" 5 || die "no exit within 5 s of SIGTERM"
[ "$exit_code" = "0" ] || die "exit code $exit_code after SIGTERM"
check_saved_settings
log "SIGTERM: exit 0, settings saved"
kill "$F"; wait "$F" 2>/dev/null || true

# ---- 6: restart LIVE, Rec 2, close through a window manager -------------------------------
openbox > "$work/openbox.log" 2>&1 &
O=$!
started+=("$O")
sleep 0.5
start_app_with_window
click $REC_X $BUTTON_Y # REC is enabled only when LIVE
wait_for 5 test -f "$rec/orvVIX Rec 2 DI.wav" || die "not LIVE after the restart"
sleep 0.5
click $REC_X $BUTTON_Y
sleep 0.5
wmctrl -i -c "$W"
wait_exit "$A" 5 || die "no exit after the window manager's close"
[ "$exit_code" = "0" ] || die "exit code $exit_code after close"
check_saved_settings
"$CHECK" info "$rec/orvVIX Rec 2 Amp.wav" > /dev/null || die "Rec 2 is not a valid WAV"
log "restart LIVE, Rec 2 taken, window-manager close saved the settings"
kill "$O"; wait "$O" 2>/dev/null || true

# ---- 7: the server stops mid-take; kill -9 mid-take ---------------------------------------
start_app_with_window
click $REC_X $BUTTON_Y
wait_for 5 test -f "$rec/orvVIX Rec 3 DI.wav" || die "no take 3"
sleep 1
stop_jack
sleep 1
kill -0 "$A" 2>/dev/null || die "the program died with the server"
for f in DI Amp; do
    "$CHECK" info "$rec/orvVIX Rec 3 $f.wav" > /dev/null || die "Rec 3 $f is not valid after the server stopped"
done
log "server stopped mid-take: the program lives, $("$CHECK" info "$rec/orvVIX Rec 3 DI.wav")"
kill -TERM "$A"; wait_exit "$A" 5 || die "no exit"

start_jack
start_app_with_window
click $REC_X $BUTTON_Y
wait_for 5 test -f "$rec/orvVIX Rec 4 DI.wav" || die "no take 4"
sleep 4
kill -9 "$A"; wait "$A" 2>/dev/null || true
for f in DI Amp; do
    info=$("$CHECK" info "$rec/orvVIX Rec 4 $f.wav") || die "Rec 4 $f does not parse after kill -9"
    frames=$(sed 's/.*frames=\([0-9]*\).*/\1/' <<< "$info")
    [ "$frames" -ge $(( 2 * 48000 )) ] || die "Rec 4 $f holds only $frames frames after 4 s"
done
setting filterState > /dev/null || die "settings damaged by kill -9"
log "kill -9 mid-take: both files parse, $info"

# ---- 8: no display; no display and no audio; no audio --------------------------------------
DISPLAY=":$(( 9000 + $$ % 1000 ))" "$APP" > "$work/nodisplay.log" 2>&1 &
A=$!
started+=("$A")
wait_for 20 grep -q "no display found" "$work/nodisplay.log" || die "no stderr line without a display"
wait_for 10 bash -c "jack_lsp | grep -qx 'orvVIX:out_1'" || die "no audio without a display"
rm -f "$work/saved.bin"
kill -TERM "$A"
wait_exit "$A" 5 || die "no exit without a display"
[ "$exit_code" = "0" ] || die "exit code $exit_code without a display"
"$CHECK" unbase64 "$(setting filterState)" "$work/saved.bin" || die "no filterState without a display"
log "no display: $(head -n 1 "$work/nodisplay.log")"

stop_jack
set +e
DISPLAY=":$(( 9000 + $$ % 1000 ))" timeout 20 "$APP" > "$work/nothing.log" 2>&1
code=$?
set -e
[ "$code" = "1" ] || die "exit code $code without display and audio"
log "no display, no audio: exit 1: $(grep orvVIX "$work/nothing.log" | head -n 1)"

before=$(ls "$rec" | wc -l)
start_app
wait_for 20 find_window || die "no window without audio"
wait_for 10 grep -q "no audio device" "$work/app.log" || die "no stderr line without audio"
sleep 0.5
find_window || die "the orvVIX window went away"
click $MUTE_X $BUTTON_Y
sleep 0.3
click $REC_X $BUTTON_Y
sleep 1
[ "$(ls "$rec" | wc -l)" = "$before" ] || die "a take was written without an audio device"
kill -TERM "$A"; wait_exit "$A" 5 || die "no exit"
log "no audio: $(grep -m1 orvVIX "$work/app.log")"

# ---- 9: the audio settings overlay --------------------------------------------------------
# The panel (644 x 608) is centred in the 992 x 769 content; its device selector lies 16, 48
# into it: the second input toggle 168 + 201, 336 into the selector, TEST at 518, 96.
PANEL_X=$(( (992 - 644) / 2 )) PANEL_Y=$(( (769 - 608) / 2 ))
SELECTOR_X=$(( PANEL_X + 16 )) SELECTOR_Y=$(( PANEL_Y + 48 ))
SETTINGS_X=920
INPUT_2_X=$(( SELECTOR_X + 168 + 201 + 72 )) INPUT_2_Y=$(( SELECTOR_Y + 336 + 12 ))
TEST_X=$(( SELECTOR_X + 518 + 39 )) TEST_Y=$(( SELECTOR_Y + 96 + 16 ))

# The ports connected to a JACK port, one a line.
peers() {
    jack_lsp -c "$1" | awk -v port="$1" '$0 == port { on = 1; next } /^[^ \t]/ { on = 0 } on { sub(/^[ \t]+/, ""); print }'
}
second_input_alone() { [ "$(peers orvVIX:in_2)" = "system:capture_2" ] && [ -z "$(peers orvVIX:in_1)" ]; }
inputs() { echo "in_1 <- [$(peers orvVIX:in_1 | xargs)], in_2 <- [$(peers orvVIX:in_2 | xargs)]"; }

export HOME="$work/overlay" XDG_CONFIG_HOME="$work/overlay/.config"
settings="$XDG_CONFIG_HOME/orvVIX/orvVIX.settings"
write_settings
start_jack
openbox > "$work/openbox-overlay.log" 2>&1 &
O=$!
started+=("$O")
sleep 0.5
start_app_with_window
click $MUTE_X $BUTTON_Y # a first start is MUTED; REC needs LIVE below
sleep 0.3
[ "$(peers orvVIX:in_1)" = "system:capture_1" ] || die "not on the first input at the start: $(inputs)"

click $SETTINGS_X $BUTTON_Y
sleep 0.5
click $INPUT_2_X $INPUT_2_Y
wait_for 5 second_input_alone || die "the second input toggle (or the overlay) did not act: $(inputs)"
log "overlay: the second input toggle left $(inputs)"

jack_connect system:capture_1 orvVIX:in_1
wait_for 2 second_input_alone || die "a connection made elsewhere stayed: $(inputs)"
graph=$(jack_lsp -c)
end=$(( $(date +%s%N) / 1000000 + 2000 ))
while [ $(( $(date +%s%N) / 1000000 )) -lt $end ]; do
    [ "$(jack_lsp -c)" = "$graph" ] || die "the connections kept changing after the refresh: $(inputs)"
    sleep 0.05
done
log "overlay: a connection made elsewhere was dropped by one refresh, then nothing moved for 2 s"

jack_rec -f "$work/tone.wav" -d 3 orvVIX:out_1 > "$work/jack_rec.log" 2>&1 &
R=$!
started+=("$R")
wait_for 5 bash -c "jack_lsp -c orvVIX:out_1 | grep -q jackrec" || die "jack_rec did not connect"
click $TEST_X $TEST_Y
wait_exit "$R" 10 || die "jack_rec did not finish"
tone=$("$CHECK" tone "$work/tone.wav" 440 1) || die "TEST recorded no 440 Hz tone of 1 s: $tone"
log "overlay: TEST played $tone"

xdotool key --window "$W" Escape
sleep 0.5
before=$(ls "$rec" | wc -l)
click $REC_X $BUTTON_Y
wait_for 5 bash -c "[ \$(ls '$rec' | wc -l) -ge $(( before + 2 )) ]" || die "REC started no take: the overlay did not close"
sleep 0.5
click $REC_X $BUTTON_Y # STOP
sleep 1
take=$(ls -t "$rec"/*Amp.wav | head -n 1)
frames=$("$CHECK" info "$take") || die "the take after the overlay is not a valid WAV"
sleep 1.5
[ "$("$CHECK" info "$take")" = "$frames" ] || die "STOP did not end the take after the overlay"
kill -TERM "$A"
wait_exit "$A" 5 || die "no exit after the overlay"
[ "$(setting orvvixStandaloneLastInput_49cc58bdc8f8d46)" = "capture_2" ] || die "the second input was not remembered"
log "overlay: Escape closed it, a take started and stopped from the banner, capture_2 remembered"
kill "$O"; wait "$O" 2>/dev/null || true
stop_jack

# ---- First start: the recordings-folder prompt; a quit request closes it, then quits -------
export HOME="$work/first" XDG_CONFIG_HOME="$work/first/.config"
settings="$XDG_CONFIG_HOME/orvVIX/orvVIX.settings"
start_app
wait_for 20 bash -c "xdotool search --name '^Choose orvVIX recordings folder$'" || die "no first-run chooser"
kill -TERM "$A"
wait_exit "$A" 5 || die "a quit request with the chooser open did not quit"
[ "$exit_code" = "0" ] || die "exit code $exit_code with the chooser open"
[ "$(setting recordingsFolderPrompted)" = "1" ] || die "the cancelled prompt was not remembered"
log "first start: the chooser opened; SIGTERM closed it and quit; the prompt is remembered"

log "all passed"
