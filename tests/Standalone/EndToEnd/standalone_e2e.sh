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
# A failure shows what the program and the server said last, the settings it left (without
# the sound) and the windows on the display (an error box, a card's window).
die() {
    log "FAIL: $*"
    local f id
    for f in "${work:-}"/app.log "${work:-}"/jackd.log "${settings:-}"; do
        [ -s "$f" ] && { echo "---- $f (last lines)"; grep -v filterState "$f" | tail -n 20; }
    done
    if [ -n "${ORV_E2E_SHOT:-}" ] && [ -n "${DISPLAY:-}" ]; then
        import -window root "$ORV_E2E_SHOT" 2>/dev/null && echo "---- screen saved in $ORV_E2E_SHOT"
    fi
    if [ -n "${DISPLAY:-}" ]; then
        echo "---- windows shown"
        for id in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
            echo "$id $(xdotool getwindowname "$id" 2>/dev/null)"
        done
    fi
    exit 1
}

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

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# Holds while the command after it keeps succeeding for $1 seconds.
holds_for() {
    local limit=$1; shift
    local end=$(( $(now_ms) + limit * 1000 ))
    while [ "$(now_ms)" -lt $end ]; do
        "$@" >/dev/null 2>&1 || return 1
        sleep 0.05
    done
}

# The audio frames a take file holds on disk so far (JUCE's mono and stereo header is 104
# bytes; 24-bit samples), whatever its header says yet.
disk_frames() {
    local size channels=$2
    size=$(stat -c %s "$1" 2>/dev/null) || { echo 0; return; }
    echo $(( size > 104 ? (size - 104) / (3 * channels) : 0 ))
}
has_frames() { [ "$(disk_frames "$1" "$2")" -ge "$3" ]; }

# A finished take file: its header counts every byte, and nothing more arrives.
take_closed() {
    local size
    "$CHECK" closed "$1" || return 1
    size=$(stat -c %s "$1")
    sleep 0.3
    [ "$(stat -c %s "$1")" = "$size" ] && "$CHECK" closed "$1"
}
wait_take_closed() {
    local n=$1 f
    for f in DI Amp; do
        wait_for 10 take_closed "$rec/orvVIX Rec $n $f.wav" || die "Rec $n $f was not finished"
    done
}

# ---- Servers ---------------------------------------------------------------------------
# On a loaded machine the test's processes go first (nice runs the command anyway where a
# higher priority is not allowed), and the server gives a late client 5 s before it drops it.
# Its synchronous mode (-S) would lose no audio to a late cycle, but hangs the server once a
# client is killed with -9.
PRIO=(nice -n -10)
export JACK_DEFAULT_SERVER="orvvix-e2e-$$"
start_jack() {
    "${PRIO[@]}" jackd --no-realtime -t 5000 -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 > "$work/jackd.log" 2>&1 &
    J=$!
    started+=("$J")
    jack_wait -w -t 10 > /dev/null 2>&1 || die "the JACK server did not start"
}
# JACK's command-line clients, tried again when the server turns one away for a moment (a
# busy machine; the program reopening its own client).
jack_retry() {
    local i
    for (( i = 0; i < 10; ++i )); do
        "$@" 2>/dev/null && return 0
        sleep 0.2
    done
    "$@"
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
    "${PRIO[@]}" "$APP" > "$work/app.log" 2>&1 &
    A=$!
    started+=("$A")
}
# The program's window once it is on screen at its full size (JUCE replaces its first X
# window while the window sets itself up; only the shown one counts).
find_window() {
    local id
    id=$(xdotool search --onlyvisible --name '^orvVIX$' 2>/dev/null | head -n 1)
    [ -n "$id" ] && xdotool getwindowgeometry "$id" 2>/dev/null | grep -q "Geometry: 992x769" && W=$id
}
# X delivers the events of clicks and keys to the program in the order they were made, and
# each click acts inside its own event: a click on what an earlier one opened needs no wait.
click() { xdotool mousemove --window "$W" "$1" "$2" click 1; }
MUTE_X=72 REC_X=800 BUTTON_Y=24

# REC, then take $1 has begun within $3 seconds (default 15: a just-started program on a busy
# machine may handle a press seconds late), pressing up to $2 times (default twice: seen here,
# a press to a window that has just appeared is now and then lost; one that is only late
# arrives well within the wait, and a second press would end its take).
start_take() {
    local di="$rec/orvVIX Rec $1 DI.wav" tries=${2:-2} limit=${3:-15} try pressed
    for (( try = 1; try <= tries; ++try )); do
        pressed=$(now_ms)
        click $REC_X $BUTTON_Y
        if wait_for "$limit" test -f "$di"; then
            (( $(now_ms) - pressed < 2000 )) || log "take $1 began $(( $(now_ms) - pressed )) ms after REC"
            return 0
        fi
        log "REC began no take $1 within ${limit} s (press $try of $tries)"
    done
    return 1
}

start_app_with_window() {
    start_app
    wait_for 30 find_window || { cat "$work/app.log"; die "no orvVIX window"; }
    wait_for 20 bash -c "jack_lsp | grep -qx 'orvVIX:in_1'" || die "no orvVIX ports on the JACK server"
}
start_openbox() {
    "${PRIO[@]}" openbox > "$work/openbox-$1.log" 2>&1 &
    O=$!
    started+=("$O")
    wait_for 10 wmctrl -m || die "openbox did not start"
}
stop_openbox() { kill "$O"; wait "$O" 2>/dev/null || true; }

# ---- 1-4: a take fed by the JACK client -------------------------------------------------
start_app_with_window
log "window $W; $(grep -m1 'audio on' "$work/app.log" || true)"
"${PRIO[@]}" "$FEEDER" feeder "$work/fed.f32" > "$work/feeder.log" 2>&1 &
F=$!
started+=("$F")
wait_for 10 grep -q ready "$work/feeder.log" || die "the feeder did not start"
jack_retry jack_connect feeder:out orvVIX:in_1
jack_retry jack_disconnect system:capture_1 orvVIX:in_1 2>/dev/null || true

# The ports connected to a JACK port, one a line.
peers() {
    jack_lsp -c "$1" | awk -v port="$1" '$0 == port { on = 1; next } /^[^ \t]/ { on = 0 } on { sub(/^[ \t]+/, ""); print }'
}
inputs() { echo "in_1 <- [$(peers orvVIX:in_1 | xargs)], in_2 <- [$(peers orvVIX:in_2 | xargs)]"; }
fed_alone() { [ "$(peers orvVIX:in_1)" = "feeder:out" ]; }
wait_for 5 fed_alone || die "the feeder is not alone on orvVIX:in_1: $(inputs)"

click $MUTE_X $BUTTON_Y # MUTED -> LIVE

# REC, a quarter of a second of silence, the phrase, a quarter of a second of silence, STOP.
QUARTER=12000
take_with_feed() {
    local plays_before di="$rec/orvVIX Rec 1 DI.wav" at_done
    plays_before=$(grep -c done "$work/feeder.log" || true)
    start_take 1 || die "REC started no take"
    wait_for 10 has_frames "$di" 1 $QUARTER || die "the take holds no audio"
    kill -USR1 "$F"
    wait_for 20 bash -c "[ \$(grep -c done '$work/feeder.log') -gt $plays_before ]" || die "the feeder never finished"
    at_done=$(disk_frames "$di" 1)
    wait_for 10 has_frames "$di" 1 $(( at_done + QUARTER )) || die "the take stopped growing"
    click $REC_X $BUTTON_Y # STOP
    wait_take_closed 1
    xruns=$(grep done "$work/feeder.log" | tail -n 1 | sed 's/.*xruns=//')
}
# A take spoiled by xruns (a busy machine) is taken again, up to four more times; one that
# is wrong without an xrun fails at once.
take_with_feed
for (( retry = 1; retry <= 4; ++retry )); do
    di_check=$("$CHECK" di "$rec/orvVIX Rec 1 DI.wav" "$work/fed.f32") && break
    [ "$xruns" != "0" ] || break
    log "the take had $xruns xrun(s) and lost samples ($di_check); taking it again ($retry)"
    rm -f "$rec"/*.wav
    take_with_feed
done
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
start_openbox restart
start_app_with_window
start_take 2 || die "not LIVE after the restart" # REC is enabled only when LIVE
wait_for 10 has_frames "$rec/orvVIX Rec 2 DI.wav" 1 $QUARTER || die "Rec 2 holds no audio"
click $REC_X $BUTTON_Y
wait_take_closed 2
wmctrl -i -c "$W"
wait_exit "$A" 5 || die "no exit after the window manager's close"
[ "$exit_code" = "0" ] || die "exit code $exit_code after close"
check_saved_settings
"$CHECK" info "$rec/orvVIX Rec 2 Amp.wav" > /dev/null || die "Rec 2 is not a valid WAV"
log "restart LIVE, Rec 2 taken, window-manager close saved the settings"
stop_openbox

# ---- 7: the server stops mid-take; kill -9 mid-take ---------------------------------------
start_app_with_window
start_take 3 || die "no take 3"
wait_for 10 has_frames "$rec/orvVIX Rec 3 DI.wav" 1 $(( 4 * QUARTER )) || die "Rec 3 holds no audio"
stop_jack
wait_take_closed 3 # the device's stop ends the take
kill -0 "$A" 2>/dev/null || die "the program died with the server"
for f in DI Amp; do
    "$CHECK" info "$rec/orvVIX Rec 3 $f.wav" > /dev/null || die "Rec 3 $f is not valid after the server stopped"
done
log "server stopped mid-take: the program lives, $("$CHECK" info "$rec/orvVIX Rec 3 DI.wav")"
kill -TERM "$A"; wait_exit "$A" 5 || die "no exit"

start_jack
start_app_with_window
start_take 4 || die "no take 4"
wait_for 20 has_frames "$rec/orvVIX Rec 4 Amp.wav" 2 $(( 4 * 48000 )) || die "Rec 4 does not grow"
kill -9 "$A"; wait "$A" 2>/dev/null || true
# Each header was rewritten within the last second or so: it counts all but the last 2 s.
for f in DI:1 Amp:2; do
    info=$("$CHECK" info "$rec/orvVIX Rec 4 ${f%:*}.wav") || die "Rec 4 ${f%:*} does not parse after kill -9"
    frames=$(sed 's/.*frames=\([0-9]*\).*/\1/' <<< "$info")
    on_disk=$(disk_frames "$rec/orvVIX Rec 4 ${f%:*}.wav" "${f#*:}")
    [ "$frames" -ge $(( on_disk - 2 * 48000 )) ] \
        || die "Rec 4 ${f%:*}: its header counts $frames of the $on_disk frames on disk after kill -9"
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
write_settings # no "shouldMuteInput": the program starts MUTED
start_openbox noaudio
start_app
wait_for 30 find_window || die "no window without audio"
wait_for 10 grep -q "no audio device" "$work/app.log" || die "no stderr line without audio"
click $MUTE_X $BUTTON_Y
click $REC_X $BUTTON_Y
# The close reaches the program after both clicks: once it has quit, they were handled.
wmctrl -i -c "$W"
wait_exit "$A" 10 || die "no exit after the close"
[ "$(ls "$rec" | wc -l)" = "$before" ] || die "a take was written without an audio device"
[ "$(setting shouldMuteInput)" = "0" ] || die "the LIVE click did not reach the program"
stop_openbox
log "no audio: $(grep -m1 orvVIX "$work/app.log")"

# ---- 9: the audio settings overlay --------------------------------------------------------
# The panel (644 x 608) is centred in the 992 x 769 content; its device selector lies 16, 48
# into it: the second input toggle 168 + 201, 336 into the selector, TEST at 518, 96.
PANEL_X=$(( (992 - 644) / 2 )) PANEL_Y=$(( (769 - 608) / 2 ))
SELECTOR_X=$(( PANEL_X + 16 )) SELECTOR_Y=$(( PANEL_Y + 48 ))
SETTINGS_X=920
INPUT_2_X=$(( SELECTOR_X + 168 + 201 + 72 )) INPUT_2_Y=$(( SELECTOR_Y + 336 + 12 ))
TEST_X=$(( SELECTOR_X + 518 + 39 )) TEST_Y=$(( SELECTOR_Y + 96 + 16 ))

second_input_alone() { [ "$(peers orvVIX:in_2)" = "system:capture_2" ] && [ -z "$(peers orvVIX:in_1)" ]; }
first_input_alone() { [ "$(peers orvVIX:in_1)" = "system:capture_1" ] && [ -z "$(peers orvVIX:in_2)" ]; }

export HOME="$work/overlay" XDG_CONFIG_HOME="$work/overlay/.config"
settings="$XDG_CONFIG_HOME/orvVIX/orvVIX.settings"
write_settings
start_jack
start_openbox overlay
start_app_with_window
click $MUTE_X $BUTTON_Y # a first start is MUTED; REC needs LIVE below
wait_for 5 first_input_alone || die "not on the first input at the start: $(inputs)"

# Both presses may be repeated: SETTINGS brings an open overlay to the front, and an input
# toggle selects its channel however often it is pressed.
for (( try = 1; try <= 3; ++try )); do
    click $SETTINGS_X $BUTTON_Y
    click $INPUT_2_X $INPUT_2_Y
    wait_for 4 second_input_alone && break
    log "SETTINGS and the second input toggle left $(inputs) (press $try of 3)"
done
second_input_alone || die "the second input toggle (or the overlay) did not act: $(inputs)"
log "overlay: the second input toggle left $(inputs)"

connected=$(now_ms)
jack_retry jack_connect system:capture_1 orvVIX:in_1
wait_for 2 second_input_alone || die "a connection made elsewhere stayed: $(inputs)"
dropped_after=$(( $(now_ms) - connected ))
graph=$(jack_retry jack_lsp -c)
unchanged() { [ "$(jack_retry jack_lsp -c)" = "$graph" ]; }
holds_for 2 unchanged || die "the connections kept changing after the refresh: $(inputs)"
log "overlay: a connection made elsewhere was dropped by one refresh within $dropped_after ms, then nothing moved for 2 s"

jack_rec -f "$work/tone.wav" -d 3 orvVIX:out_1 > "$work/jack_rec.log" 2>&1 &
R=$!
started+=("$R")
wait_for 5 bash -c "jack_lsp -c orvVIX:out_1 | grep -q jackrec" || die "jack_rec did not connect"
click $TEST_X $TEST_Y
wait_exit "$R" 10 || die "jack_rec did not finish"
tone=$("$CHECK" tone "$work/tone.wav" 440 1) || die "TEST recorded no 440 Hz tone of 1 s: $tone"
log "overlay: TEST played $tone"

xdotool key --window "$W" Escape
# The overlay goes on a later turn of the message loop: a click that the program reads
# together with the key still lands on it, so REC waits a moment and may be pressed again.
n=1
while [ -e "$rec/orvVIX Rec $n DI.wav" ] || [ -e "$rec/orvVIX Rec $n Amp.wav" ]; do n=$(( n + 1 )); done
sleep 0.5
start_take $n 3 8 || die "REC started no take: the overlay did not close"
wait_for 10 has_frames "$rec/orvVIX Rec $n DI.wav" 1 $QUARTER || die "Rec $n holds no audio"
click $REC_X $BUTTON_Y # STOP
wait_take_closed $n
kill -TERM "$A"
wait_exit "$A" 5 || die "no exit after the overlay"
[ "$(setting orvvixStandaloneLastInput_49cc58bdc8f8d46)" = "capture_2" ] || die "the second input was not remembered"
log "overlay: Escape closed it, a take started and stopped from the banner, capture_2 remembered"
stop_openbox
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
