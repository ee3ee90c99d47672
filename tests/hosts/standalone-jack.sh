#!/usr/bin/env bash
# The Standalone app as a JACK client: on a JACK server with the dummy backend it registers as the
# client "Ombrelo" with two inputs and two outputs, connects them to the server's system ports, and
# passes audio: a probe played into its inputs comes out of its outputs as ombrelo-render gives it
# for the same settings (dry only at -6 dB, so the result does not depend on how long the app ran
# before the signal came).
#
# The app is told to use JACK through its settings file in the private HOME, which also carries
# the plug-in state and unmutes the input (the app mutes its input until the user allows it).
#
# Usage: tests/hosts/standalone-jack.sh
#   OMBRELO_HOST_DISPLAY   X display for Xvfb (default: the first free one from :90)
#   OMBRELO_JACK_SERVER    JACK server name (default: the suite's)
source "$(dirname "$0")/common.sh"
require jackd jack-play jack-record jack_wait jack_lsp Xvfb xdpyinfo

APP="$BUNDLES/Standalone/Ombrelo"
[ -x "$APP" ] || { echo "missing $APP: build first (scripts/build.sh $BUILD)" >&2; exit 2; }
RATE=48000
PERIOD=256
SETTINGS=(mix=0 output=-6)

start_jack "$RATE" "$PERIOD"

start_xvfb 1600x1100 || exit 1

"$PY" "$WAVTOOL" probe "$WORK/probe0.wav" --seconds 3 --rate "$RATE" >/dev/null
"$PY" "$WAVTOOL" pad "$WORK/probe0.wav" "$WORK/probe.wav" $((RATE / 2))
render_args=(--no-playhead --block "$PERIOD")
for kv in "${SETTINGS[@]}"; do render_args+=(--set "$kv"); done
"$RENDER" "${render_args[@]}" --save-state "$WORK/state.bin" "$WORK/probe.wav" "$WORK/ref.wav" >/dev/null

# The app's settings: JACK's "system" ports as the device, the input not muted, and the plug-in
# state in the framework's own base-64 form (the length, a dot, then six bits per character taken
# from the lowest bits upwards).
mkdir -p "$HOME/.config"
"$PY" - "$WORK/state.bin" "$HOME/.config/Ombrelo.settings" <<'PYEOF'
import sys
data = open(sys.argv[1], "rb").read()
table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
bits = int.from_bytes(data, "little")
chars = "".join(table[(bits >> (6 * i)) & 63] for i in range((len(data) * 8 + 5) // 6))
open(sys.argv[2], "w").write(f"""<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
  <VALUE name="filterState" val="{len(data)}.{chars}"/>
</PROPERTIES>
""")
PYEOF

"$APP" >"$WORK/app.log" 2>&1 &
app_pid=$!
HOST_PIDS+=($app_pid)
if ! wait_port Ombrelo:out_2 20; then
    kill -0 "$app_pid" 2>/dev/null && log "the app runs but has no JACK ports" || log "the app exited"
    grep -v -E '^$' "$WORK/app.log" | tail -20
    log "FAIL"
    exit 1
fi

ports="$(jack_lsp Ombrelo)"
log "JACK client ports: $(tr '\n' ' ' <<<"$ports")"
log "connected to: $(jack_lsp -c Ombrelo | grep '^ ' | tr -d ' ' | sort | tr '\n' ' ')"
if [ "$(grep -c -E '^Ombrelo:(in|out)_[12]$' <<<"$ports")" -ne 4 ]; then
    log "FAIL: expected Ombrelo:in_1, in_2, out_1, out_2"
    exit 1
fi

sleep 1 # let the window open and paint before the signal comes
jack-record -b 262144 -p "Ombrelo:out_%d" -t 5 -f 0x10006 "$WORK/host.wav" >"$WORK/record.log" 2>&1 &
rec_pid=$!
HOST_PIDS+=($rec_pid)
sleep 0.3
JACK_PLAY_CONNECT_TO="Ombrelo:in_%d" jack-play -c 3 "$WORK/probe.wav" >"$WORK/play.log" 2>&1 &
HOST_PIDS+=($!)
wait "$rec_pid" || true
kill -0 "$app_pid" 2>/dev/null || { tail -20 "$WORK/app.log"; log "FAIL: the app exited while playing"; exit 1; }
cp "$WORK/host.wav" "$ARTEFACTS/standalone-jack.wav"
"$PY" "$WAVTOOL" compare "$WORK/ref.wav" "$WORK/host.wav" | sed "s/^/[standalone-jack] whole recording at one lag: /" || true

# Each burst of the probe must come out sample for sample. On a busy machine the dummy backend
# now and then drops a cycle of a client that was late (an xrun in jackd's log), which shifts the
# rest of the stream by one period: every burst is therefore matched at its own lag.
if "$PY" - "$WORK/ref.wav" "$WORK/host.wav" "$HOSTS_DIR" <<'PYEOF'
import sys
sys.path.insert(0, sys.argv[3])
import numpy as np
import wavtool

ref, _ = wavtool.read_wav(sys.argv[1])
host, _ = wavtool.read_wav(sys.argv[2])

def bursts(x):
    loud = np.flatnonzero(np.abs(x).max(axis=1) > 1e-3)
    return [int(loud[0])] + [int(b) for a, b in zip(loud[:-1], loud[1:]) if b - a > 4800] if len(loud) else []

length = 4800  # 100 ms of each burst
r_on, h_on = bursts(ref), bursts(host)
lags, worst, matched = [], 0.0, 0
for r in r_on:
    fits = [(float(np.abs(host[h:h + length] - ref[r:r + length]).max()), h - r)
            for h in h_on if h + length <= len(host) and r + length <= len(ref)]
    if fits and min(fits)[0] <= 1e-6:
        matched += 1
        worst = max(worst, min(fits)[0])
        lags.append(min(fits)[1])
print(f"[standalone-jack] bursts_matched={matched}/{len(r_on)} max_abs_diff={worst:.2e} "
      f"lags_samples={','.join(map(str, lags))}")
sys.exit(0 if len(r_on) > 0 and matched == len(r_on) else 1)
PYEOF
then
    grep -q 'XRun' "$WORK/jackd.log" && log "jackd reported $(grep -c 'XRun' "$WORK/jackd.log") xrun(s) of a late client"
    log "PASS"
else
    grep 'XRun' "$WORK/jackd.log" | head -5
    log "FAIL: the app's JACK output is not the processed probe"
    exit 1
fi
