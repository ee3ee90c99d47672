#!/usr/bin/env bash
# Tempo from a real LV2 host: jalv under a JACK server whose transport has a timebase master
# (jack_transport) at 100 BPM. With sync on and 1/4 notes, the repeats must come 600 ms apart
# (ombrelo-render at --tempo 100 is measured the same way as the reference); 500 ms means the
# plug-in fell back to 120 BPM. jalv sends the LV2 position only in cycles where the transport
# changed, so this catches a plug-in that forgets the host's tempo in the cycles between.
#
# Usage: tests/hosts/jalv-tempo.sh [BPM]
source "$(dirname "$0")/common.sh"
require jackd jalv jack-play jack-record jack_transport jack_wait jack_lsp

BPM="${1:-100}"
RATE=48000
PERIOD=256
SETTINGS=(sync=1 division=3 dotted=0 mix=100 feedback=50 fade=2 age=0 spread=0 ageMotion=0)
EXPECT_MS=$("$PY" -c "print(60000.0 / $BPM)")

start_jack "$RATE" "$PERIOD"

# jack_transport takes its commands from a pipe we keep open
mkfifo "$WORK/transport"
sleep infinity >"$WORK/transport" &
HOST_PIDS+=($!)
jack_transport <"$WORK/transport" >"$WORK/transport.log" 2>&1 &
HOST_PIDS+=($!)
exec 7>"$WORK/transport"
printf 'master\ntempo %s\nlocate 0\n' "$BPM" >&7

mkfifo "$WORK/stdin"
sleep infinity >"$WORK/stdin" &
HOST_PIDS+=($!)
args=()
for kv in "${SETTINGS[@]}"; do args+=(-c "ombrelo_$kv"); done
jalv -s -x -n ombrelo "${args[@]}" "$URI" <"$WORK/stdin" >"$WORK/jalv.log" 2>&1 &
HOST_PIDS+=($!)
wait_port ombrelo:audio_out_2

# one click, after half a second of silence (jack-play replays its first read-ahead on start)
"$PY" "$WAVTOOL" clicks "$WORK/click0.wav" --seconds 4 --onsets 0.25
"$PY" "$WAVTOOL" pad "$WORK/click0.wav" "$WORK/click.wav" $((RATE / 2))
jack-record -p "ombrelo:audio_out_%d" -t 6 -f 0x10006 "$WORK/host.wav" >/dev/null 2>&1 &
rec_pid=$!
HOST_PIDS+=($rec_pid)
JACK_PLAY_CONNECT_TO="ombrelo:audio_in_%d" jack-play -t -c 3 "$WORK/click.wav" >/dev/null 2>&1 &
HOST_PIDS+=($!)
sleep 0.5
echo play >&7
wait "$rec_pid" || true
echo stop >&7
cp "$WORK/host.wav" "$ARTEFACTS/jalv-tempo-$BPM.wav"

render_args=(--tempo "$BPM" --block "$PERIOD" --tail 2)
for kv in "${SETTINGS[@]}"; do render_args+=(--set "$kv"); done
"$RENDER" "${render_args[@]}" "$WORK/click.wav" "$WORK/render.wav" >/dev/null
"$PY" "$WAVTOOL" spacing "$WORK/render.wav" --expect-ms "$EXPECT_MS" | sed "s/^/[jalv-tempo] ombrelo-render at $BPM BPM: /" || true

if "$PY" "$WAVTOOL" spacing "$WORK/host.wav" --expect-ms "$EXPECT_MS" | sed "s/^/[jalv-tempo] jalv at $BPM BPM: /"; then
    log "PASS"
else
    log "FAIL: the repeats do not follow the host tempo of $BPM BPM"
    exit 1
fi
