#!/usr/bin/env bash
# Installs what is missing, builds orvVIX (Release) and installs the VST3 plug-in into the
# user's VST3 folder.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --parallel "$(nproc)" --target orvVIX_VST3 orvvix-cli

bundle="build/orvVIX_artefacts/Release/VST3/orvVIX.vst3"
dest="${HOME}/.vst3"
mkdir -p "$dest"
rm -rf "$dest/orvVIX.vst3"
cp -R "$bundle" "$dest/"

# A first listen without a host: the built-in guitar phrase through the default sound.
out="build/demo"
mkdir -p "$out"
build/bin/orvvix-cli phrase --out "$out/phrase-di.wav" --seconds 16
build/bin/orvvix-cli render --in "$out/phrase-di.wav" --out "$out/phrase-orvvix.wav"

echo
echo "orvVIX VST3 installed: $dest/orvVIX.vst3"
echo "Built bundle:          $(pwd)/$bundle"
echo "Command-line tool:     $(pwd)/build/bin/orvvix-cli"
echo "Test phrase, dry:      $(pwd)/$out/phrase-di.wav"
echo "Test phrase, orvVIX:   $(pwd)/$out/phrase-orvvix.wav"
