#!/usr/bin/env bash
# The editor embedded in a host stops painting when the host hides it: jalv.gtk3 shows Ombrelo's
# editor inside its own window under Xvfb; then jalv's top window is unmapped, which leaves the
# editor's window mapped but no longer viewable. While unmapped the editor paints no frame and turns
# no reel (its frame counts tell), and jalv's CPU falls by the editor's cost when shown: jalv's CPU
# shown less that of jalv's console front end running the same plug-in without an editor.
#
# Usage: tests/hosts/jalv-visibility.sh
#   OMBRELO_CPU_SECONDS    wall time of each CPU measurement (default 10)
source "$(dirname "$0")/common.sh"
source "$HOSTS_DIR/visibility.sh"
require jackd jalv jalv.gtk3 Xvfb xdpyinfo xdotool xwininfo jack_wait

start_jack 48000 256
start_xvfb 1600x1100 || exit 1

# jalv_run FRONTEND: runs a jalv front end with Ombrelo, its input held open
jalv_run()
{
    local fifo="$WORK/stdin-$1"
    mkfifo "$fifo"
    sleep infinity >"$fifo" &
    HOST_PIDS+=($!)
    "$1" -n ombrelo "$URI" <"$fifo" >"$WORK/$1.log" 2>&1 &
    jalv_pid=$!
    HOST_PIDS+=($jalv_pid)
}

# The plug-in without an editor: what jalv costs for the audio alone.
jalv_run jalv
sleep 3
kill -0 "$jalv_pid" 2>/dev/null || { cat "$WORK/jalv.log"; log "FAIL: jalv exited"; exit 1; }
without="$(cpu_percent "$jalv_pid")"
log "jalv, no editor: $without % of a core"
kill "$jalv_pid"
wait "$jalv_pid" 2>/dev/null || true

jalv_run jalv.gtk3
wait_shown 1 || { tail -20 "$WORK/jalv.gtk3.log"; exit 1; }
sleep 2
# jalv's top window: the one of its process that is a child of the root window (the editor's own
# window, of the same process, sits inside it)
root="$(xwininfo -root | awk '/Window id:/ { print $4 }')"
top=""
for w in $(xdotool search --onlyvisible --pid "$jalv_pid" 2>/dev/null); do
    parent="$(xwininfo -children -id "$w" | awk '/Parent window id:/ { print $4 }')"
    [ "$((parent))" = "$((root))" ] && top="$w"
done
[ -n "$top" ] || { log "FAIL: no jalv window"; exit 1; }
log "jalv window $top: $(xwininfo -id "$top" | awk '/geometry/ { print $2 }')"

check_shown "$jalv_pid" "editor shown"
shown="$SHOWN_CPU"

xdotool windowunmap "$top"
wait_shown 0 || exit 1
check_hidden "$jalv_pid" "jalv's window unmapped"
unmapped="$HIDDEN_CPU"

xdotool windowmap "$top"
wait_shown 1 || fail "mapped again: the editor did not notice"
check_shown "$jalv_pid" "mapped again"

editor_cost="$(awk -v s="$shown" -v n="$without" 'BEGIN { printf "%.2f", s - n }')"
drop="$(awk -v s="$shown" -v u="$unmapped" 'BEGIN { printf "%.2f", s - u }')"
log "CPU, % of one core over ${CPU_SECONDS} s: no editor $without, shown $shown, unmapped $unmapped;" \
    "the editor's cost $editor_cost, the fall when unmapped $drop"
below "$(awk -v c="$editor_cost" 'BEGIN { print c - 0.3 }')" "$drop" ||
    fail "unmapping saves $drop points, the editor costs $editor_cost"

[ "$FAILED" = 0 ] && log "PASS"
exit "$FAILED"
