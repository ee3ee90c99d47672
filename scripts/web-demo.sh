#!/usr/bin/env bash
# Builds the web version (only what is stale: scripts/build-web.sh) and serves the page on
# 127.0.0.1: web/ and OUTDIR/site/ merged, on a free port unless --port says which. Prints the
# address; Ctrl-C stops the server.
# Usage: scripts/web-demo.sh [--port N] [OUTDIR]   (OUTDIR: default build-web)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
port=0
out="$root/build-web"
while [ $# -gt 0 ]; do
    case "$1" in
    --port)
        if [ $# -lt 2 ]; then
            echo "web-demo: --port needs a port number" >&2
            exit 2
        fi
        port="$2"
        shift 2
        ;;
    -h | --help)
        sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'
        exit 0
        ;;
    *)
        out="$1"
        shift
        ;;
    esac
done

"$root/scripts/install-web-deps.sh" --build-only
"$root/scripts/build-web.sh" "$out"
exec node "$root/scripts/web-serve.mjs" --port "$port" "$root/web" "$out/site"
