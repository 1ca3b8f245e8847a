#!/usr/bin/env bash
# Installs what is missing, builds orvVIX (Release), installs the VST3 plug-in into the
# user's VST3 folder and the standalone program as ~/.local/bin/orvVIX, and starts the
# program when a display is present.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --parallel "$(nproc)" --target orvVIX_VST3 orvVIX_Standalone orvvix-cli

bundle="build/orvVIX_artefacts/Release/VST3/orvVIX.vst3"
dest="${HOME}/.vst3"
mkdir -p "$dest"
rm -rf "$dest/orvVIX.vst3"
cp -R "$bundle" "$dest/"

app="build/orvVIX_artefacts/Release/Standalone/orvVIX"
bindir="${HOME}/.local/bin"
mkdir -p "$bindir"
install -m 755 "$app" "$bindir/orvVIX"

# A first listen without a host: the built-in guitar phrase through the default sound.
out="build/demo"
mkdir -p "$out"
build/bin/orvvix-cli phrase --out "$out/phrase-di.wav" --seconds 16
build/bin/orvvix-cli render --in "$out/phrase-di.wav" --out "$out/phrase-orvvix.wav"

echo
echo "orvVIX VST3 installed: $dest/orvVIX.vst3"
echo "Built bundle:          $(pwd)/$bundle"
echo "orvVIX program:        $bindir/orvVIX (settings: \${XDG_CONFIG_HOME:-~/.config}/orvVIX/orvVIX.settings)"
echo "Command-line tool:     $(pwd)/build/bin/orvvix-cli"
echo "Test phrase, dry:      $(pwd)/$out/phrase-di.wav"
echo "Test phrase, orvVIX:   $(pwd)/$out/phrase-orvvix.wav"

# Start the program detached when an X display answers (a JACK server should run first,
# else orvVIX opens the sound card through ALSA).
if [ -n "${DISPLAY:-}" ] && xdotool getdisplaygeometry > /dev/null 2>&1; then
    setsid -f "$bindir/orvVIX" < /dev/null > /dev/null 2>&1
    echo "orvVIX started on display $DISPLAY."
else
    echo "No display: start orvVIX later with $bindir/orvVIX"
fi
