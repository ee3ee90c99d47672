#!/usr/bin/env bash
# Builds the web version of the effect into OUTDIR/site (default build-web/site): ombrelo.wasm (the
# DSP library and web/wasm's C interface, compiled by emscripten), and from the native build the
# parameter table, the factory presets (parameters.json, presets.json) and the demo phrase
# (demo.wav). Only what is stale is rebuilt; the page itself is web/ (scripts/web-demo.sh serves
# both). Usage: scripts/build-web.sh [OUTDIR]
# OMBRELO_BUILD_DIR: the native build to take the tools from (default build/, configured here
# when it is missing); OMBRELO_JOBS: compile jobs (default: one per core).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
mkdir -p "${1:-$root/build-web}"
out="$(cd "${1:-$root/build-web}" && pwd)"
native="${OMBRELO_BUILD_DIR:-$root/build}"
jobs="${OMBRELO_JOBS:-$(nproc 2>/dev/null || echo 2)}"
site="$out/site"
largest_wasm=$((200 * 1024))

for tool in em++ emcmake node; do
    if ! command -v "$tool" >/dev/null; then
        echo "build-web: $tool is missing: run scripts/install-web-deps.sh" >&2
        exit 1
    fi
done
# Debian's emscripten finds the JavaScript parsers it runs (acorn) only there
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

# Moves a freshly made file into place unless the one there has the same bytes (so that its time
# stays, and nothing half-written ever sits under the final name).
install_if_changed() {
    local made="$1" target="$2"
    if [ -f "$target" ] && cmp -s "$made" "$target"; then
        rm -f "$made"
    else
        mv -f "$made" "$target"
    fi
}

if [ ! -f "$native/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$native" --parallel "$jobs" --target ombrelo-web-tables ombrelo-demo-phrase

if [ ! -f "$out/wasm/CMakeCache.txt" ]; then
    emcmake cmake -S "$root/web/wasm" -B "$out/wasm" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$out/wasm" --parallel "$jobs"

mkdir -p "$site"
size="$(stat -c %s "$out/wasm/ombrelo.wasm")"
if [ "$size" -gt "$largest_wasm" ]; then
    echo "build-web: ombrelo.wasm is $size bytes, more than the $largest_wasm it may take" >&2
    exit 1
fi
cp "$out/wasm/ombrelo.wasm" "$site/ombrelo.wasm.partial"
install_if_changed "$site/ombrelo.wasm.partial" "$site/ombrelo.wasm"

"$native/bin/ombrelo-web-tables" "$site"

demo_tool="$native/bin/ombrelo-demo-phrase"
if [ ! -f "$site/demo.wav" ] || [ "$demo_tool" -nt "$site/demo.wav" ]; then
    "$demo_tool" "$site/demo.partial.wav"
    install_if_changed "$site/demo.partial.wav" "$site/demo.wav"
fi

# the artwork, the typeface and the colours the page takes from the plug-in
if [ -f "$root/cmake/web-page-assets.cmake" ]; then
    cmake -DSOURCE_DIR="$root" -DSITE_DIR="$site" -P "$root/cmake/web-page-assets.cmake"
fi

echo "build-web: $site (ombrelo.wasm $size bytes)"
