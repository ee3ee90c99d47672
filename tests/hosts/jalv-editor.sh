#!/usr/bin/env bash
# The editor in a host: jalv's GTK front end opens Ombrelo's own (X11) editor under Xvfb; the
# screen is saved as artefacts/jalv-editor.png. Passes when jalv shows a window holding the
# plug-in's editor and the screenshot is not blank.
#
# Usage: tests/hosts/jalv-editor.sh
source "$(dirname "$0")/common.sh"
require jackd jalv.gtk3 Xvfb xdpyinfo xwininfo import convert jack_wait

start_jack 48000 256

start_xvfb 1600x1100 || exit 1

mkfifo "$WORK/stdin"
sleep infinity >"$WORK/stdin" &
HOST_PIDS+=($!)
jalv.gtk3 -x -n ombrelo "$URI" <"$WORK/stdin" >"$WORK/jalv.log" 2>&1 &
jalv_pid=$!
HOST_PIDS+=($jalv_pid)

# wait for the window, then give the editor time to paint its artwork
window=""
for _ in $(seq 100); do
    window="$(xwininfo -root -tree 2>/dev/null | grep -i -E '"(Ombrelo|jalv)' | head -1 || true)"
    [ -n "$window" ] && break
    kill -0 "$jalv_pid" 2>/dev/null || break
    sleep 0.1
done
sleep 3
shot="$ARTEFACTS/jalv-editor.png"
import -window root "$shot"
tree="$(xwininfo -root -tree 2>/dev/null)"
log "windows: $(grep -c '"' <<<"$tree") named; jalv window: ${window:-none}"
kill -0 "$jalv_pid" 2>/dev/null || { cat "$WORK/jalv.log"; log "FAIL: jalv.gtk3 exited"; exit 1; }

# The editor opens at 1200 x 800 (smaller if it had to fit): find a window of about that size and
# its place on the screen. Its artwork has tens of thousands of colours and no colour covering more
# than a small part; the plain artwork-failure screen is one colour behind a line of text.
geometry="$(awk '{ for (i = 1; i < NF; i++) if ($i ~ /^[0-9]+x[0-9]+\+/ && $(i + 1) ~ /^\+-?[0-9]+\+-?[0-9]+$/) {
                      split($i, a, /[x+]/); if (a[1] >= 900 && a[2] >= 600) { print a[1] "x" a[2] $(i + 1); exit } } }' <<<"$tree")"
if [ -z "$geometry" ]; then
    grep -i -E 'error|warn|ui' "$WORK/jalv.log" | head -20
    log "FAIL: no editor-sized window"
    exit 1
fi
convert "$shot" -crop "$geometry" +repage "$WORK/editor.png"
colours="$(convert "$WORK/editor.png" -format '%k' info:)"
dominant="$(convert "$WORK/editor.png" -format '%c' histogram:info:- \
    | awk -F: '{ n = $1 + 0; t += n; if (n > m) m = n } END { printf "%.1f", 100 * m / t }')"
log "editor window ${geometry}; screenshot $shot; editor area: $colours colours, the commonest covers $dominant %"
if [ "$colours" -gt 10000 ] && awk -v d="$dominant" 'BEGIN { exit !(d < 30) }'; then
    log "PASS"
else
    log "FAIL: the editor shows no artwork"
    exit 1
fi
