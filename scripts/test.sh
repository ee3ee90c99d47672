#!/usr/bin/env bash
# Installs what is missing, builds in Release and runs the whole test suite through CTest.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${OMBRELO_BUILD_DIR:-$root/build}"

"$root/scripts/install-deps.sh"
# the hosts the suite checks Ombrelo in (jalv, JACK, Ardour, lv2_validate, Xvfb)
"$root/tests/hosts/install-host-deps.sh"
# emscripten, node and the headless browser for the web version's tests
"$root/scripts/install-web-deps.sh"
web="${OMBRELO_WEB_BUILD_DIR:-$root/build-web}"
"$root/scripts/build.sh" "$build" -DOMBRELO_WEB_SITE_DIR="$web/site"
# ombrelo.wasm and the page's tables, where the web.* tests look for them
OMBRELO_BUILD_DIR="$build" "$root/scripts/build-web.sh" "$web"

jobs="$(nproc 2>/dev/null || echo 2)"
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 900
