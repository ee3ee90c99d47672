#!/usr/bin/env bash
# Synced repeats in Ardour 7 through a tempo change. A session at 120 BPM with a second tempo of
# 93 BPM from 8 s (beat 16: Ardour puts tempo marks on beats, and a cycle edge of its 1024-sample
# cycles) plays a 997 Hz half-scale sine (a 1 kHz one crosses zero exactly on many block
# edges at 48 kHz and hides a click) through Ombrelo, fully wet with sync on (dotted 1/4 note,
# no feedback), and is exported (headless, "None (Dummy)" backend). Checks, per format:
#   - no sample step of the export above 0.1 (1.5 times the sine's own 0.065)
#   - after the change every repeat starts within 2 samples of its place on the host's grid: the
#     segment boundaries, found where the fades of the repeats meet, against the tempo map's grid
#   - the export matches ombrelo-render with the same tempo map (--at 8 tempo=93)
# On the build before the transport work these fail in both formats (steps of 0.78 LV2 and 0.86
# VST3 at the change, LV2 repeats 97 samples off the grid; 0.34 to 0.55 in the real-time rolls).
# Ardour's LV2 version sends no running beat and the framework's LV2 client passes on no
# beat-in-bar, so a tempo change inside a cycle can be placed only at the next cycle's start: the
# change sits on a cycle edge here (inside a cycle, the LV2 grid is off by up to a cycle's worth of
# the tempo difference: 111 samples for 120 -> 93 at 3 s, measured).
# Ardour's export renders a range from its start in freewheel and plays no loop range or locate,
# so the loop of 6.6 beats and the locate sequence are rolled in real time on the dummy backend,
# with a step meter after Ombrelo (below): no step above 0.1 either.
#
# Usage: tests/hosts/ardour-transport.sh [LV2|VST3 ...]   (default both; OMBRELO_BUILD_DIR selects the build)
source "$(dirname "$0")/common.sh"
require ardour7-lua

formats=("$@")
[ ${#formats[@]} -gt 0 ] || formats=(VST3 LV2)
SECONDS_OUT=14
CHANGE_AT=8.0
# dotted 1/4: segments of 0.75 beat, so the change on beat 16 falls inside one
SETTINGS=(sync=1 division=3 dotted=1 mix=100 feedback=0 fade=20 age=0 spread=0 ageMotion=0)
SEGMENT_BEATS=0.75

ARDOUR_DIR="$HOSTS_DIR/ardour"
mkdir -p "$XDG_CONFIG_HOME/ardour7/scripts" "$XDG_CONFIG_HOME/ardour7/export"
cp "$ARDOUR_DIR/ombrelo_sine997.lua" "$ARDOUR_DIR/ombrelo_free_sine.lua" "$ARDOUR_DIR/ombrelo_step_meter.lua" \
    "$XDG_CONFIG_HOME/ardour7/scripts/"
cp "$ARDOUR_DIR/ombrelo-float.preset" "$XDG_CONFIG_HOME/ardour7/export/"
if [[ " ${formats[*]} " == *" VST3 "* ]]; then
    LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f "$HOME/.vst3/Ombrelo.vst3" \
        >"$WORK/vst3-scan.log" 2>&1 || { cat "$WORK/vst3-scan.log"; log "FAIL: Ardour's VST3 scanner rejected the bundle"; exit 1; }
fi

"$PY" - "$WORK/sine.wav" "$SECONDS_OUT" "$HOSTS_DIR" <<'PYEOF'
import sys
sys.path.insert(0, sys.argv[3])
import numpy as np
import wavtool
t = np.arange(int(float(sys.argv[2]) * 48000)) / 48000.0
s = 0.5 * np.sin(2 * np.pi * 997.0 * t)
wavtool.write_wav(sys.argv[1], np.stack([s, s], axis=1), 48000)
PYEOF

render_args=(--tempo 120 --at "$CHANGE_AT" tempo=93 --block 1024)
for kv in "${SETTINGS[@]}"; do render_args+=(--set "$kv"); done
"$RENDER" "${render_args[@]}" "$WORK/sine.wav" "$WORK/render.wav" >/dev/null

failures=0
for fmt in "${formats[@]}"; do
    name="$fmt-tempo"
    mkdir -p "$WORK/export-$name"
    OMBRELO_ARDOUR_PROBE="Ombrelo Sine 997 Probe" OMBRELO_ARDOUR_TEMPO_CHANGE="$CHANGE_AT:93" \
        timeout 300 ardour7-lua "$ARDOUR_DIR/session.lua" create "$WORK/session-$name" ombrelo "$fmt" 120 \
        "$SECONDS_OUT" "$WORK/export-$name" export "${SETTINGS[@]}" >"$WORK/lua-$name.log" 2>&1 && rc=0 || rc=$?
    export_wav="$WORK/export-$name/export.wav"
    if grep -q '^ombrelo: error' "$WORK/lua-$name.log" || [ ! -f "$export_wav" ]; then
        grep '^ombrelo:' "$WORK/lua-$name.log" | grep -v ' value '; tail -5 "$WORK/lua-$name.log"
        log "$name: FAIL (session run)"
        failures=$((failures + 1))
        continue
    fi
    [ "$rc" -eq 0 ] || log "$name: ardour7-lua exited with status $rc after the export"
    cp "$export_wav" "$ARTEFACTS/ardour-transport-$name.wav"

    if ! "$PY" - "$export_wav" "$WORK/render.wav" "$HOSTS_DIR" "$name" "$CHANGE_AT" "$SEGMENT_BEATS" <<'PYEOF'
import sys
sys.path.insert(0, sys.argv[3])
import numpy as np
import wavtool

host, _ = wavtool.read_wav(sys.argv[1])
ref, _ = wavtool.read_wav(sys.argv[2])
rate, change = 48000, float(sys.argv[5])
x = host[:, 0]
step = float(np.abs(np.diff(x)).max())

# Segments of segment beats; at a boundary the fading-out and the fading-in repeat meet at gain 0,
# and each falls linearly over the 20 ms fade: the peaks of |x| on either side lie on a V whose
# point is the boundary.
fade = 0.020 * rate
segment = float(sys.argv[6])
beat_at_change = change * 120.0 / 60.0
first = int(np.floor(beat_at_change / segment)) + 1  # the first boundary (in segments) after the change
misses = []
a = np.abs(x)
peaks = np.nonzero((a[1:-1] > a[:-2]) & (a[1:-1] >= a[2:]))[0] + 1
for k in range(first, first + 12):
    expected = change * rate + (segment * k - beat_at_change) * 60.0 / 93.0 * rate
    if expected + fade >= len(x):
        break
    near = peaks[(np.abs(peaks - expected) < 0.9 * fade) & (np.abs(peaks - expected) > 48)]
    if len(near) < 8:
        continue
    left, right = near[near < expected], near[near > expected]
    estimates = np.concatenate([left + a[left] / 0.5 * fade, right - a[right] / 0.5 * fade])
    misses.append(float(np.median(estimates) - expected))
off = max(abs(m) for m in misses) if misses else float("inf")
m = min(len(host), len(ref))
diff = float(np.abs(host[:m] - ref[:m]).max())
ok = step <= 0.1 and off <= 2.0 and diff < 1e-3
print(f"[ardour-transport] {sys.argv[4]}: largest step {step:.4f}; {len(misses)} repeats after the tempo change, "
      f"largest distance from the grid {off:.2f} samples; against ombrelo-render (same tempo map) largest "
      f"difference {diff:.2e}; {'PASS' if ok else 'FAIL'}")
sys.exit(0 if ok else 1)
PYEOF
    then
        failures=$((failures + 1))
    fi
done

# Real-time rolls of the loop of 6.6 beats (2.0 -> 5.3 s) and of a locate sequence (start at
# 1.13 s, locate to 1.37 s while rolling, stop, locate to 3.61 s, start), with a 997 Hz sine that
# runs on through every jump and a step meter after Ombrelo. Ardour's Lua cannot make a loop range
# (Locations has no constructor for one and no flag setter), so the loop goes into the saved
# session file before the roll.
ROLL_SETTINGS=(sync=1 division=3 mix=100)
for fmt in "${formats[@]}"; do
    for scenario in loop locate; do
        name="$fmt-$scenario"
        OMBRELO_ARDOUR_METER=1 OMBRELO_ARDOUR_PROBE="Ombrelo Free Sine Probe" timeout 300 ardour7-lua \
            "$ARDOUR_DIR/session.lua" create "$WORK/roll-$name" ombrelo "$fmt" 120 10 "$WORK" - "${ROLL_SETTINGS[@]}" \
            >"$WORK/lua-create-$name.log" 2>&1 || true
        session_file="$WORK/roll-$name/ombrelo.ardour"
        if [ ! -f "$session_file" ]; then
            tail -5 "$WORK/lua-create-$name.log"; log "$name: FAIL (session not created)"; failures=$((failures + 1)); continue
        fi
        # superclock ticks: 282240000 per second
        sed -i 's|<Locations/>|<Locations><Location id="990001" name="Loop" start="a564480000" end="a1495872000" flags="IsAutoLoop,IsHidden" locked="0" timestamp="0" cue="0"/></Locations>|' \
            "$session_file"
        timeout 300 ardour7-lua "$ARDOUR_DIR/session.lua" roll "$WORK/roll-$name" ombrelo "$fmt" 120 12 "$WORK" "$scenario" \
            >"$WORK/lua-roll-$name.log" 2>&1 || true
        grep -E "^ombrelo: (loop|rolled)" "$WORK/lua-roll-$name.log" || true
        line=$(grep '^ombrelo: largest step' "$WORK/lua-roll-$name.log" || true)
        if [ -z "$line" ]; then
            grep "^ombrelo:" "$WORK/lua-roll-$name.log" || true; tail -5 "$WORK/lua-roll-$name.log"
            log "$name: FAIL (roll)"; failures=$((failures + 1)); continue
        fi
        step=$(echo "$line" | awk '{print $4}')
        if awk -v s="$step" 'BEGIN { exit !(s <= 0.1 && s > 0.05) }'; then verdict=PASS; else verdict=FAIL; failures=$((failures + 1)); fi
        echo "[ardour-transport] $name (real time): ${line#ombrelo: }; $verdict"
    done
done

[ "$failures" -eq 0 ] && log "PASS" || { log "FAIL ($failures case(s))"; exit 1; }
