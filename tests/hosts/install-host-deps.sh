#!/usr/bin/env bash
# Installs the Debian packages the host-integration suite drives (only the missing ones).
# (sordi: lv2_validate runs its sord_validate; xdotool and openbox: the visibility checks unmap,
# minimise and restore windows)
# Usage: tests/hosts/install-host-deps.sh
set -euo pipefail

packages=(jalv jackd2 jack-tools ardour lilv-utils lv2-dev sordi xvfb xauth x11-utils imagemagick sox python3 python3-numpy xdotool openbox)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing Debian packages: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
# jackd2 asks whether to enable realtime scheduling; the suite does not need it
echo "jackd2 jackd/tweak_rt_limits boolean false" | $sudo debconf-set-selections
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
