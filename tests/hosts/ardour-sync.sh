#!/usr/bin/env bash
# Synced repeats in Ardour 7 without steps at the host's block edges. Ardour's VST3 version reports
# the musical position rounded to 1/1920 beat (about 11 samples at 137 BPM); a plug-in that put its
# beat grid where each block's report says would move its repeats at every block edge, a buzz at
# the block rate. A session at 137 and at 120 BPM plays a 997 Hz sine (not 1 kHz, whose zero
# crossings at many block edges would hide a step) through Ombrelo, fully wet with sync on (1/8
# dotted, no feedback), and is exported (headless, "None (Dummy)" backend). Checks, per
# format and tempo:
#   - no sample step of the export is larger than a 997 Hz half-scale sine's own steps allow (the
#     largest steps at the host's 1024-sample block edges and elsewhere are printed)
#   - the export equals ombrelo-render at the same tempo and settings (correlation 0.9999 or more)
#
# Usage: tests/hosts/ardour-sync.sh [LV2|VST3 ...]   (default both; OMBRELO_BUILD_DIR selects the build)
source "$(dirname "$0")/common.sh"
require ardour7-lua

formats=("$@")
[ ${#formats[@]} -gt 0 ] || formats=(VST3 LV2)
TEMPI=(137 120)
SECONDS_OUT=5
SETTINGS=(sync=1 division=2 dotted=1 mix=100 feedback=0 age=0 spread=0 ageMotion=0)

ARDOUR_DIR="$HOSTS_DIR/ardour"
mkdir -p "$XDG_CONFIG_HOME/ardour7/scripts" "$XDG_CONFIG_HOME/ardour7/export"
cp "$ARDOUR_DIR/ombrelo_sine997.lua" "$XDG_CONFIG_HOME/ardour7/scripts/"
cp "$ARDOUR_DIR/ombrelo-float.preset" "$XDG_CONFIG_HOME/ardour7/export/"
if [[ " ${formats[*]} " == *" VST3 "* ]]; then
    LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f "$HOME/.vst3/Ombrelo.vst3" \
        >"$WORK/vst3-scan.log" 2>&1 || { cat "$WORK/vst3-scan.log"; log "FAIL: Ardour's VST3 scanner rejected the bundle"; exit 1; }
fi

# the probe's signal, for ombrelo-render
"$PY" - "$WORK/sine.wav" "$SECONDS_OUT" "$HOSTS_DIR" <<'PYEOF'
import sys
sys.path.insert(0, sys.argv[3])
import numpy as np
import wavtool
t = np.arange(int(float(sys.argv[2]) * 48000)) / 48000.0
s = 0.5 * np.sin(2 * np.pi * 997.0 * t)
wavtool.write_wav(sys.argv[1], np.stack([s, s], axis=1), 48000)
PYEOF

failures=0
for fmt in "${formats[@]}"; do
    for bpm in "${TEMPI[@]}"; do
        name="$fmt-$bpm"
        mkdir -p "$WORK/export-$name"
        OMBRELO_ARDOUR_PROBE="Ombrelo Sine 997 Probe" timeout 300 ardour7-lua "$ARDOUR_DIR/session.lua" create \
            "$WORK/session-$name" ombrelo "$fmt" "$bpm" "$SECONDS_OUT" "$WORK/export-$name" export "${SETTINGS[@]}" \
            >"$WORK/lua-$name.log" 2>&1 && rc=0 || rc=$?
        export_wav="$WORK/export-$name/export.wav"
        if grep -q '^ombrelo: error' "$WORK/lua-$name.log" || [ ! -f "$export_wav" ]; then
            grep '^ombrelo:' "$WORK/lua-$name.log" | grep -v ' value '; tail -5 "$WORK/lua-$name.log"
            log "$name: FAIL (session run)"
            failures=$((failures + 1))
            continue
        fi
        # a crash while Ardour closes the session is another matter: shown, not counted here
        [ "$rc" -eq 0 ] || log "$name: ardour7-lua exited with status $rc after the export"
        cp "$export_wav" "$ARTEFACTS/ardour-sync-$name.wav"

        render_args=(--tempo "$bpm" --block 1024)
        for kv in "${SETTINGS[@]}"; do render_args+=(--set "$kv"); done
        "$RENDER" "${render_args[@]}" "$WORK/sine.wav" "$WORK/render-$name.wav" >/dev/null

        if ! "$PY" - "$export_wav" "$WORK/render-$name.wav" "$HOSTS_DIR" "$name" <<'PYEOF'
import sys
sys.path.insert(0, sys.argv[3])
import numpy as np
import wavtool

host, _ = wavtool.read_wav(sys.argv[1])
ref, _ = wavtool.read_wav(sys.argv[2])
block = 1024
limit = 1.5 * 0.5 * 2 * np.pi * 997.0 / 48000.0  # half again the sine's largest step
x = host[:, 0]
steps = np.abs(np.diff(x))
edge = (np.arange(1, len(x)) % block) == 0
jumps = int(np.sum(steps > limit))
m = min(len(host), len(ref))
corr = float(np.corrcoef(host[:m, 0], ref[:m, 0])[0, 1])
ok = jumps == 0 and corr >= 0.9999
print(f"[ardour-sync] {sys.argv[4]} BPM: largest step at block edges {steps[edge].max():.4f} "
      f"(median {np.median(steps[edge]):.4f}), elsewhere {steps[~edge].max():.4f} "
      f"(median {np.median(steps[~edge]):.4f}); steps above {limit:.4f}: {jumps}; "
      f"against ombrelo-render: correlation {corr:.6f}, largest difference {np.abs(host[:m] - ref[:m]).max():.2e}; "
      f"{'PASS' if ok else 'FAIL'}")
sys.exit(0 if ok else 1)
PYEOF
        then
            failures=$((failures + 1))
        fi
    done
done

[ "$failures" -eq 0 ] && log "PASS" || { log "FAIL ($failures case(s))"; exit 1; }
