#!/usr/bin/env bash
# Installs the Debian packages the web version needs that are not installed yet: emscripten (and
# node, which it runs) to build ombrelo.wasm; for the tests musl-tools (to build a native runner
# with the web build's maths functions), npm for the page's test packages, and chromium for the
# page's tests in a headless browser. Called by scripts/test.sh and scripts/web-demo.sh.
# Usage: scripts/install-web-deps.sh [--build-only]   (--build-only: emscripten and node alone)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

# a machine may have node and npm from elsewhere (a newer node bundles its npm, and Debian's npm
# cannot go beside it): the Debian packages only where the commands are missing
packages=(emscripten)
command -v node >/dev/null || packages+=(nodejs)
if [ "${1:-}" != "--build-only" ]; then
    packages+=(musl-tools chromium)
    command -v npm >/dev/null || packages+=(npm)
fi
"$root/scripts/install-deps.sh" "${packages[@]}"

# The page's browser tests drive Debian's Chromium with playwright-core, pinned in
# web/package-lock.json (it never downloads a browser). Installed again only when the lock changes.
if [ "${1:-}" != "--build-only" ]; then
    installed="$root/web/node_modules/.package-lock.json"
    if [ ! -f "$installed" ] || [ "$root/web/package-lock.json" -nt "$installed" ]; then
        (cd "$root/web" && npm ci --ignore-scripts --no-audit --no-fund)
    fi
fi
