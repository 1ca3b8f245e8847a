#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need. Skips apt-get entirely when
# everything is already present.
set -euo pipefail

PACKAGES=(
    cmake g++ pkg-config ninja-build ccache
    juce-modules-source libjack-jackd2-dev libfftw3-dev
    libgtest-dev libgmock-dev
    clang libclang-rt-14-dev
    xvfb jackd2 xauth
    xdotool openbox wmctrl
)

missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi

echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
