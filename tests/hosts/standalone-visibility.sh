#!/usr/bin/env bash
# The Standalone app paints nothing while nobody can see it: under Xvfb its window is shown,
# unmapped, shown again, wholly covered by another window, then (with a window manager) minimised
# and restored, and moved to another workspace and back. While hidden the editor paints no frame
# and turns no reel (its frame counts tell) and the process costs a fraction of what it costs
# shown; each state's CPU is printed.
#
# Usage: tests/hosts/standalone-visibility.sh
#   OMBRELO_STANDALONE     the app to run (default: the build's)
#   OMBRELO_CPU_SECONDS    wall time of each CPU measurement (default 10)
source "$(dirname "$0")/common.sh"
source "$HOSTS_DIR/visibility.sh"
require Xvfb xdpyinfo xdotool xwininfo

APP="${OMBRELO_STANDALONE:-$BUNDLES/Standalone/Ombrelo}"
[ -x "$APP" ] || { echo "missing $APP: build first (scripts/build.sh $BUILD)" >&2; exit 2; }

start_xvfb 1600x1100 || exit 1

# app_window: the app's top-level window, once it is on screen
app_window()
{
    local _ w
    for _ in $(seq 100); do
        w="$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | head -1 || true)"
        [ -n "$w" ] && { echo "$w"; return 0; }
        sleep 0.1
    done
    return 1
}

# run_app: starts the app, waits until its editor paints
run_app()
{
    "$APP" >"$WORK/app.log" 2>&1 &
    app_pid=$!
    HOST_PIDS+=($app_pid)
    window="$(app_window)" || { tail -20 "$WORK/app.log"; log "FAIL: no app window"; exit 1; }
    wait_shown 1 || exit 1
    sleep 2
    log "app window $window: $(xwininfo -id "$window" | awk '/geometry/ { print $2 }')"
}

stop_app()
{
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
}

run_app
check_shown "$app_pid" "shown"
shown="$SHOWN_CPU"

xdotool windowunmap "$window"
wait_shown 0 || exit 1
check_hidden "$app_pid" "unmapped"
unmapped="$HIDDEN_CPU"

xdotool windowmap "$window"
wait_shown 1 || exit 1
check_shown "$app_pid" "shown again"

# covered wholly by a window of the screen's size (not a child of the app)
xev -geometry 1600x1100+0+0 >/dev/null 2>&1 &
cover=$!
HOST_PIDS+=($cover)
if wait_shown 0; then
    check_hidden "$app_pid" "covered"
    covered="$HIDDEN_CPU"
else
    fail "covered: the editor did not notice"
fi
kill "$cover"
wait_shown 1 || fail "uncovered: the editor did not notice"
stop_app

# minimised, which needs a window manager
minimised="" elsewhere=""
if command -v openbox >/dev/null 2>&1; then
    openbox >"$WORK/openbox.log" 2>&1 &
    HOST_PIDS+=($!)
    sleep 1
    run_app
    xdotool windowminimize "$window"
    wait_shown 0 || exit 1
    check_hidden "$app_pid" "minimised"
    minimised="$HIDDEN_CPU"
    xdotool windowactivate "$window" 2>/dev/null || xdotool windowmap "$window"
    wait_shown 1 || fail "restored: the editor did not notice"

    # on another workspace
    xdotool set_num_desktops 2
    xdotool set_desktop 1
    if wait_shown 0; then
        check_hidden "$app_pid" "on another workspace"
        elsewhere="$HIDDEN_CPU"
    else
        fail "on another workspace: the editor did not notice"
    fi
    xdotool set_desktop 0
    wait_shown 1 || fail "back on its workspace: the editor did not notice"
    stop_app
else
    log "minimising skipped: no window manager (openbox) installed"
fi

log "CPU, % of one core over ${CPU_SECONDS} s: shown $shown, unmapped $unmapped, covered ${covered:-?}, minimised ${minimised:-?}, on another workspace ${elsewhere:-?}"
# What is left hidden is the framework's own window refresh; the editor's share is gone.
for hidden in "$unmapped" ${covered:+"$covered"} ${minimised:+"$minimised"} ${elsewhere:+"$elsewhere"}; do
    below "$hidden" "$(awk -v s="$shown" 'BEGIN { print s / 2 }')" || fail "hidden, the app costs $hidden % (shown: $shown %)"
done

[ "$FAILED" = 0 ] && log "PASS"
exit "$FAILED"
