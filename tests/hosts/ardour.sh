#!/usr/bin/env bash
# LV2 and VST3 in Ardour 7, headless (ardour7-lua, "None (Dummy)" backend): a session at a tempo
# other than 120 BPM with a stereo track, the probe source and Ombrelo with sync on; export; save;
# reload in a new process; export again. Checks, per format:
#   - the second export equals the first, sample for sample
#   - the values set before saving come back after the reload
#   - the spacing of the repeats follows the session tempo (one note value of "division")
#   - the export against ombrelo-render at the same tempo and settings (level; waveform shown)
#
# Usage: tests/hosts/ardour.sh [LV2|VST3 ...]   (default both; OMBRELO_BUILD_DIR selects the build)
source "$(dirname "$0")/common.sh"
require ardour7-lua

formats=("$@")
[ ${#formats[@]} -gt 0 ] || formats=(LV2 VST3)

BPM=100
SECONDS_OUT=6
# 1/4 notes (division 3): the repeats come one quarter note apart, 600 ms at 100 BPM
SETTINGS=(sync=1 division=3 dotted=0 mix=100 feedback=50 fade=2 age=0 spread=0 ageMotion=0 output=-3.5)
EXPECT_MS=$("$PY" -c "print(60000.0 / $BPM * 1.0)")

ARDOUR_DIR="$HOSTS_DIR/ardour"
mkdir -p "$XDG_CONFIG_HOME/ardour7/scripts" "$XDG_CONFIG_HOME/ardour7/export"
cp "$ARDOUR_DIR/ombrelo_probe.lua" "$XDG_CONFIG_HOME/ardour7/scripts/"
cp "$ARDOUR_DIR/ombrelo-float.preset" "$XDG_CONFIG_HOME/ardour7/export/"

# Ardour's own VST3 scanner indexes ~/.vst3/Ombrelo.vst3 into the private cache
scan_log="$WORK/vst3-scan.log"
if [[ " ${formats[*]} " != *" VST3 "* ]]; then
    :
elif LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f "$HOME/.vst3/Ombrelo.vst3" >"$scan_log" 2>&1; then
    log "VST3 scanner: $(grep -c 'Found Plugin: Ombrelo' "$scan_log") plug-in found, $(grep -c -i -E 'error|warn' "$scan_log" || true) complaint(s)"
else
    cat "$scan_log"
    log "FAIL: Ardour's VST3 scanner rejected the bundle"
    exit 1
fi

"$PY" "$WAVTOOL" clicks "$WORK/clicks.wav" --seconds "$SECONDS_OUT"
render_args=(--tempo "$BPM" --block 1024)
for kv in "${SETTINGS[@]}"; do render_args+=(--set "$kv"); done
"$RENDER" "${render_args[@]}" "$WORK/clicks.wav" "$WORK/render.wav" >/dev/null
# the spacing measured the same way on ombrelo-render's output at the session tempo
"$PY" "$WAVTOOL" spacing "$WORK/render.wav" --expect-ms "$EXPECT_MS" | sed "s/^/[ardour] ombrelo-render at $BPM BPM: /" || true

# Ardour 7.3's session tool itself now and then corrupts its heap in these sessions: glibc aborts
# it ("free(): invalid pointer", "double free or corruption", "munmap_chunk(): invalid pointer"),
# or it crashes, while its butler thread stops the transport after an export or while the session
# is torn down. An AddressSanitizer build of the plug-in and valgrind find no bad access by
# Ombrelo, and the same session with Ardour's own a-Delay, or with a bare pass-through test
# plug-in, in Ombrelo's place crashes the same way. A crash after the session was saved leaves everything
# checked here in place and is only named; one before the save leaves the session without the
# plug-in, so that run is made once more. A crash that repeats, or any other failure, counts.
run_lua()
{
    local attempt rc
    for attempt in 1 2; do
        # ardour7-lua prints the engine's chatter too; keep our lines
        timeout 300 ardour7-lua "$ARDOUR_DIR/session.lua" "$@" >"$WORK/lua.log" 2>&1 && rc=0 || rc=$?
        if [ "$rc" -eq 134 ] || [ "$rc" -eq 139 ]; then
            local what
            what="$(grep -a -m1 -E 'free\(\)|double free|corruption|munmap_chunk' "$WORK/lua.log" || echo "signal $((rc - 128))")"
            if grep -q '^ombrelo: saved' "$WORK/lua.log"; then
                log "Ardour crashed after saving ($what)" >&2
                break
            fi
            if [ "$attempt" -eq 1 ]; then
                log "Ardour crashed before saving ($what): once more" >&2
                # a fresh start: no half-made session, no earlier export
                [ "$1" != create ] || rm -rf "$2"
                rm -f "$6"/*
                continue
            fi
        fi
        [ "$rc" -eq 0 ] || echo "ombrelo: error ardour7-lua ended with status $rc"
        break
    done
    grep '^ombrelo:' "$WORK/lua.log" || true
}

failures=0
for fmt in "${formats[@]}"; do
    log "format $fmt"
    session="$WORK/session-$fmt"
    rm -rf "$session" "$WORK/export-$fmt-1" "$WORK/export-$fmt-2"
    mkdir -p "$WORK/export-$fmt-1" "$WORK/export-$fmt-2"

    first="$(run_lua create "$session" ombrelo "$fmt" "$BPM" "$SECONDS_OUT" "$WORK/export-$fmt-1" export "${SETTINGS[@]}")"
    second="$(run_lua reload "$session" ombrelo "$fmt" "$BPM" "$SECONDS_OUT" "$WORK/export-$fmt-2" export)"
    a="$WORK/export-$fmt-1/export.wav"
    b="$WORK/export-$fmt-2/export.wav"
    if grep -q 'error' <<<"$first$second" || [ ! -f "$a" ] || [ ! -f "$b" ]; then
        echo "$first"; echo "$second"; tail -20 "$WORK/lua.log"
        log "$fmt: FAIL (session run)"
        failures=$((failures + 1))
        continue
    fi
    cp "$a" "$ARTEFACTS/ardour-$fmt-export1.wav"
    cp "$b" "$ARTEFACTS/ardour-$fmt-export2.wav"
    cp "$WORK/render.wav" "$ARTEFACTS/ardour-render.wav"

    # values: the state the plug-in wrote after the reload (snapshot "reloaded") holds every value
    # set before the first save; the host's own controls are shown beside it
    state="$("$PY" "$HOSTS_DIR/hoststate.py" ardour "$session" reloaded || true)"
    bad=0
    for kv in "${SETTINGS[@]}"; do
        id="${kv%%=*}" want="${kv#*=}"
        got="$(sed -n "s/^$id=//p" <<<"$state")"
        shown="$(sed -n "s/^ombrelo: value $id=//p" <<<"$second")"
        if ! "$PY" -c "import sys; sys.exit(0 if abs(float('$got') - float('$want')) <= 0.01 else 1)" 2>/dev/null; then
            log "$fmt: $id is '$got' in the state after the reload (host control shows $shown), was set to $want"
            bad=1
        fi
    done
    if [ "$bad" -eq 0 ]; then
        log "$fmt: all ${#SETTINGS[@]} values set before saving are in the plug-in's state after the reload"
    else
        failures=$((failures + 1))
    fi
    log "$fmt: host controls after the reload: $(sed -n 's/^ombrelo: value //p' <<<"$second" | tr '\n' ' ')"

    "$PY" "$WAVTOOL" equal "$a" "$b" | sed "s/^/[ardour] $fmt export 1 vs 2: /" || failures=$((failures + 1))

    for n in 1 2; do
        "$PY" "$WAVTOOL" spacing "$WORK/export-$fmt-$n/export.wav" --expect-ms "$EXPECT_MS" \
            | sed "s/^/[ardour] $fmt export $n spacing: /" || failures=$((failures + 1))
    done

    # the same clicks through ombrelo-render at the session tempo: level must agree; the waveform
    # agrees only when the host reports its musical position (the grid phase comes from it)
    "$PY" "$WAVTOOL" compare --lag 0 --min-corr -1 --max-level-diff 0.5 "$WORK/render.wav" "$a" \
        | sed "s/^/[ardour] $fmt export vs ombrelo-render: /" || failures=$((failures + 1))

    # The selected preset travels in the plug-in's state. The editor is the one place that selects
    # a preset, so the state of "Dotted Eighth" comes from ombrelo-render with the two preset
    # attributes added; it goes into a copy of the saved LV2 session, which is reloaded and saved
    # again: the state Ardour then holds must still name the preset and hold its values. (Ardour
    # keeps the old state files when the plug-in's new state equals them.)
    if [ "$fmt" = LV2 ]; then
        "$RENDER" --preset "Dotted Eighth" --set output=-2 --save-state "$WORK/dotted.state" \
            "$WORK/clicks.wav" "$WORK/dotted.wav" >/dev/null
        cp -r "$session" "$WORK/session-LV2-preset"
        mkdir -p "$WORK/export-LV2-3"
        "$PY" "$HOSTS_DIR/hoststate.py" inject-lv2 "$WORK/session-LV2-preset" "$WORK/dotted.state" \
            factory "Dotted Eighth" >/dev/null
        run_lua reload "$WORK/session-LV2-preset" ombrelo LV2 "$BPM" "$SECONDS_OUT" "$WORK/export-LV2-3" export >/dev/null
        state="$("$PY" "$HOSTS_DIR/hoststate.py" ardour "$WORK/session-LV2-preset" reloaded || true)"
        kind="$(sed -n 's/^selectedPresetKind=//p' <<<"$state")"
        preset="$(sed -n 's/^selectedPresetName=//p' <<<"$state")"
        values="$(grep -E '^(sync|division|dotted|feedback|output)=' <<<"$state" | tr '\n' ' ')"
        log "LV2: after a reload with the preset's state: preset $kind \"$preset\", $values"
        if [ "$kind" != factory ] || [ "$preset" != "Dotted Eighth" ] \
            || [ "$values" != "division=2.0 dotted=1.0 feedback=43.0 output=-2.0 sync=1.0 " ]; then
            log "LV2: FAIL (selected preset or its values lost)"
            failures=$((failures + 1))
        fi
        # and the plug-in plays it: the export has the level of ombrelo-render with the preset
        "$RENDER" --tempo "$BPM" --block 1024 --preset "Dotted Eighth" --set output=-2 \
            "$WORK/clicks.wav" "$WORK/render-dotted.wav" >/dev/null
        "$PY" "$WAVTOOL" compare --lag 0 --min-corr -1 --max-level-diff 0.5 "$WORK/render-dotted.wav" \
            "$WORK/export-LV2-3/export.wav" | sed "s/^/[ardour] LV2 export with the preset's state vs ombrelo-render: /" \
            || failures=$((failures + 1))
    fi
done

[ "$failures" -eq 0 ] && log "PASS" || { log "FAIL ($failures check(s))"; exit 1; }
