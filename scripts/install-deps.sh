#!/usr/bin/env bash
# Installs the Debian packages Ombrelo needs to build and test that are not installed yet.
# Usage: scripts/install-deps.sh [extra-package ...]
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config patch
    juce-modules-source juce-tools
    libasound2-dev libfreetype-dev libfontconfig1-dev libcurl4-openssl-dev libx11-dev libxcb1-dev libxext-dev
    libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev libgl-dev libpng-dev libjpeg-dev
    libsndfile1-dev libflac-dev libvorbis-dev libjack-jackd2-dev
    fonts-lmodern
    libgtest-dev googletest libbenchmark-dev
    lilv-utils lv2-dev
    clang-format
    "$@"
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing missing Debian packages: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
