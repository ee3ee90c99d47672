#!/usr/bin/env bash
# Runs the Standalone app on a virtual X display and grabs the real window.
#
#   tools/screenshot-standalone.sh [--app PATH] [--size WxH] [--editor-size WxH] [--display N]
#                                  [--wait SECONDS] OUTPUT.png
#
# --app          the Standalone binary (default: build/Ombrelo_artefacts/Release/Standalone/Ombrelo)
# --size         resize the app's window to WxH before the grab (needs xdotool; the editor keeps 3:2)
# --editor-size  resize the window so that the editor inside is WxH, and grab the editor alone
# --display      the virtual display number to use (default: the first free one from 99)
# --wait         seconds to let the window settle before the grab (default 3)
#
# Needs Xvfb, xauth and ImageMagick (apt-get install -y xvfb xauth imagemagick; xdotool for --size).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
app="$root/build/Ombrelo_artefacts/Release/Standalone/Ombrelo"
size=""
editor_size=""
display=""
wait_seconds=3
# The Standalone window's frame around the editor: borders, title bar and the notice bar.
frame_left=4
frame_top=60
frame_width=8
frame_height=64
output=""

while [ $# -gt 0 ]; do
    case "$1" in
        --app) app="$2"; shift 2 ;;
        --size) size="$2"; shift 2 ;;
        --editor-size) editor_size="$2"; shift 2 ;;
        --display) display="$2"; shift 2 ;;
        --wait) wait_seconds="$2"; shift 2 ;;
        -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
        -*) echo "unknown option $1" >&2; exit 2 ;;
        *) output="$1"; shift ;;
    esac
done

[ -n "$output" ] || { echo "usage: $0 [--app PATH] [--size WxH] [--editor-size WxH] [--display N] [--wait SECONDS] OUTPUT.png" >&2; exit 2; }
if [ -n "$editor_size" ]; then
    size="$((${editor_size%x*} + frame_width))x$((${editor_size#*x} + frame_height))"
fi
[ -x "$app" ] || { echo "no Standalone app at $app (build first or pass --app)" >&2; exit 2; }
for tool in Xvfb import; do
    command -v "$tool" >/dev/null || { echo "$tool missing: apt-get install -y xvfb xauth imagemagick" >&2; exit 2; }
done
if [ -n "$size" ] && ! command -v xdotool >/dev/null; then
    echo "--size needs xdotool: apt-get install -y xdotool" >&2; exit 2
fi

# A free display number and a private home, so the app's saved settings never leak in or out.
if [ -z "$display" ]; then
    display=99
    while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
elif [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; then
    echo "display :$display is in use" >&2; exit 2
fi
scratch="$(mktemp -d)"
xvfb_pid=""
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

Xvfb ":$display" -screen 0 2400x1600x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done

export DISPLAY=":$display"
HOME="$scratch" "$app" >"$scratch/app.log" 2>&1 &
app_pid=$!
sleep "$wait_seconds"
kill -0 "$app_pid" 2>/dev/null || { echo "the app exited early:" >&2; cat "$scratch/app.log" >&2; exit 1; }

if [ -n "$size" ]; then
    window="$(xdotool search --pid "$app_pid" --onlyvisible 2>/dev/null | head -n 1 || true)"
    [ -n "$window" ] || window="$(xdotool search --onlyvisible --name Ombrelo | head -n 1)"
    xdotool windowsize "$window" "${size%x*}" "${size#*x}"
    sleep 1.5
fi

import -window root "$output"
# Cut the grab down to the app's window when its geometry can be asked for.
if command -v xdotool >/dev/null; then
    window="$(xdotool search --pid "$app_pid" --onlyvisible 2>/dev/null | head -n 1 || true)"
    if [ -n "$window" ]; then
        eval "$(xdotool getwindowgeometry --shell "$window")"
        if [ -n "$editor_size" ]; then
            WIDTH=$((WIDTH - frame_width)); HEIGHT=$((HEIGHT - frame_height))
            X=$((X + frame_left)); Y=$((Y + frame_top))
        fi
        convert "$output" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$output"
    fi
fi
echo "$output"
