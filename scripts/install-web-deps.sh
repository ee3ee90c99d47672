#!/usr/bin/env bash
# Installs the Debian packages the web version needs that are not installed yet: emscripten (and
# node, which it runs) to build ombrelo.wasm, npm for the page's test packages, and chromium for
# the page's tests in a headless browser. Called by scripts/test.sh and scripts/web-demo.sh.
# Usage: scripts/install-web-deps.sh [--build-only]   (--build-only: emscripten and node alone)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

packages=(emscripten nodejs)
if [ "${1:-}" != "--build-only" ]; then
    packages+=(npm chromium)
fi
"$root/scripts/install-deps.sh" "${packages[@]}"
