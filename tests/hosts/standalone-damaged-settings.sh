#!/usr/bin/env bash
# The Standalone app with a damaged settings file (~/.config/Ombrelo.settings) under Xvfb: a pipe,
# a link to one, a saved state whose byte count is negative or past 32 bits, markup nested far too
# deep. Each time the app must start, open its window and stay up, with the file moved aside
# (kept whole as Ombrelo.settings.damaged) and a line on stderr saying so.
#
# Usage: tests/hosts/standalone-damaged-settings.sh   (OMBRELO_HOST_DISPLAY picks the X display)
source "$(dirname "$0")/common.sh"
require Xvfb xdpyinfo xwininfo

APP="$BUNDLES/Standalone/Ombrelo"
[ -x "$APP" ] || { echo "missing $APP: build first (scripts/build.sh $BUILD)" >&2; exit 2; }
SETTINGS="$HOME/.config/Ombrelo.settings"

start_xvfb 1600x1100 || exit 1

settings_with_state()
{
    printf '<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n  <VALUE name="shouldMuteInput" val="1"/>\n  <VALUE name="filterState" val="%s"/>\n</PROPERTIES>\n' "$1" >"$SETTINGS"
}

# far deeper than any settings document: the framework's parser recurses once per level
deep_markup()
{
    "$PY" -c "import sys; open(sys.argv[1], 'w').write('<PROPERTIES>' + '<a>' * 200000)" "$SETTINGS"
}

# name|how the damaged file is made
cases=(
    "pipe|mkfifo \"\$SETTINGS\""
    "link to a pipe|mkfifo \"\$WORK/pipe\" && ln -s \"\$WORK/pipe\" \"\$SETTINGS\""
    "negative state count|settings_with_state '-1.AAAAAAAA'"
    "state count past 32 bits|settings_with_state '99999999999.AAAAAAAA'"
    "deep markup|deep_markup"
)

failures=0
for c in "${cases[@]}"; do
    IFS='|' read -r name make <<<"$c"
    rm -rf "$HOME/.config" "$WORK/pipe"
    mkdir -p "$HOME/.config"
    eval "$make"

    log_file="$WORK/app-${name// /-}.log"
    "$APP" >"$log_file" 2>&1 &
    app_pid=$!
    HOST_PIDS+=($app_pid)

    window=""
    for _ in $(seq 100); do
        kill -0 "$app_pid" 2>/dev/null || break
        window="$(xwininfo -root -tree 2>/dev/null | grep -E '"Ombrelo"' | head -1 || true)"
        [ -n "$window" ] && break
        sleep 0.1
    done
    sleep 2 # and still up a while later
    problems=()
    kill -0 "$app_pid" 2>/dev/null || problems+=("the app exited ($(tail -1 "$log_file"))")
    [ -n "$window" ] || problems+=("no window")
    [ -e "$SETTINGS.damaged" ] || [ -L "$SETTINGS.damaged" ] || problems+=("the file was not moved aside")
    grep -q "Ombrelo.settings is not usable" "$log_file" || problems+=("nothing said on stderr")

    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true

    if [ ${#problems[@]} -eq 0 ]; then
        log "$name: the app started, its window opened, the file is at Ombrelo.settings.damaged"
    else
        log "$name: FAIL: ${problems[*]}"
        failures=$((failures + 1))
    fi
done

[ "$failures" -eq 0 ] && log "PASS" || { log "FAIL ($failures case(s))"; exit 1; }
