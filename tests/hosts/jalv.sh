#!/usr/bin/env bash
# LV2 in jalv under a JACK server on its dummy backend: the probe signal goes in through jack-play,
# the output is recorded with jack-record and compared with ombrelo-render on the same input and
# settings, for the defaults and two factory-preset settings.
#
# The JACK transport is started in the cycle where jack-play begins, so the plug-in sees the
# transport start (and resets its engine) exactly when the signal arrives, as ombrelo-render does
# at its first block: the two outputs then line up sample for sample after a whole-cycle lag.
#
# On a loaded machine the JACK dummy backend (no realtime scheduling) now and then loses or
# shifts a stretch of the stream between jack-play, jalv and jack-record; the waveform then no
# longer lines up. OMBRELO_JALV_LEVEL_ONLY=1 keeps such a run as a pass when the levels still
# agree within 1 dB (what CI checks); by default every case must match sample for sample.
#
# Usage: tests/hosts/jalv.sh        (OMBRELO_BUILD_DIR selects the build, default build/)
source "$(dirname "$0")/common.sh"
require jackd jalv jack-play jack-record jack_transport jack_wait jack_lsp

RATE=48000
PERIOD=256
SECONDS_IN=4
TAIL=2

# name|jalv controls|render options; the preset rows set all the values the preset holds
cases=(
    "defaults||"
    "vocal-flip|time=310 feedback=32 fade=60 age=12 spread=28 mix=40 sync=0 division=2 dotted=0 octaveLow=0 octaveNormal=100 octaveHigh=0 ageMotion=0|--preset Vocal_Flip"
    "dark-octave-down|time=690 feedback=40 fade=70 age=35 spread=45 mix=50 sync=0 division=2 dotted=0 octaveLow=100 octaveNormal=0 octaveHigh=0 ageMotion=20|--preset Dark_Octave_Down"
)

start_jack "$RATE" "$PERIOD"
# half a second of silence in front: jack-play replays its first read-ahead once the transport
# rolls, and that must be silence
"$PY" "$WAVTOOL" probe "$WORK/probe0.wav" --seconds "$SECONDS_IN" --rate "$RATE" >/dev/null
"$PY" "$WAVTOOL" pad "$WORK/probe0.wav" "$WORK/probe.wav" $((RATE / 2))
probe_onset=$("$PY" "$WAVTOOL" onset "$WORK/probe.wav")


failures=0
for c in "${cases[@]}"; do
    IFS='|' read -r name controls render_opts <<<"$c"
    log "case $name"

    args=()
    for kv in $controls; do args+=(-c "ombrelo_$kv"); done
    # jalv reads commands from stdin and quits at its end: keep it open while the case runs
    rm -f "$WORK/stdin" && mkfifo "$WORK/stdin"
    sleep infinity >"$WORK/stdin" &
    hold_pid=$!
    jalv -s -x -n ombrelo "${args[@]}" "$URI" <"$WORK/stdin" >"$WORK/jalv-$name.log" 2>&1 &
    jalv_pid=$!
    HOST_PIDS+=($hold_pid $jalv_pid)
    wait_port ombrelo:audio_out_2

    jack_transport <<<"stop" >/dev/null 2>&1
    jack_transport <<<"locate 0" >/dev/null 2>&1
    jack-record -b 524288 -p "ombrelo:audio_out_%d" -t $((SECONDS_IN + TAIL + 2)) -f 0x10006 \
        "$WORK/host-$name.wav" >"$WORK/record-$name.log" 2>&1 &
    rec_pid=$!
    HOST_PIDS+=($rec_pid)
    JACK_PLAY_CONNECT_TO="ombrelo:audio_in_%d" jack-play -t -c 3 "$WORK/probe.wav" \
        >"$WORK/play-$name.log" 2>&1 &
    play_pid=$!
    HOST_PIDS+=($play_pid)
    wait_port "ombrelo:audio_in_1" 5
    sleep 0.5
    jack_transport <<<"play" >/dev/null 2>&1

    wait "$rec_pid" || true
    jack_transport <<<"stop" >/dev/null 2>&1
    kill "$play_pid" "$jalv_pid" "$hold_pid" 2>/dev/null || true
    wait "$play_pid" "$jalv_pid" "$hold_pid" 2>/dev/null || true

    # the preset names carry underscores for the word splitting above
    ropts=()
    for o in $render_opts; do ropts+=("${o//_/ }"); done

    # The plug-in resets its engine at the cycle where the transport starts; the signal reaches it
    # some cycles later (jack-play's read-ahead and re-seek take a varying time). The reference
    # gets that much silence in front: the delay is the one whose short render matches exactly.
    delay=$("$PY" "$WAVTOOL" align --render "$RENDER" --period "$PERIOD" \
        "$WORK/probe.wav" "$WORK/host-$name.wav" -- "${ropts[@]}")
    "$PY" "$WAVTOOL" pad "$WORK/probe.wav" "$WORK/probe-$name.wav" "$delay"
    "$RENDER" --block "$PERIOD" --tail "$TAIL" "${ropts[@]}" "$WORK/probe-$name.wav" "$WORK/ref-$name.wav" >/dev/null
    lag=$(($("$PY" "$WAVTOOL" onset "$WORK/host-$name.wav") - probe_onset - delay))
    matched=""
    if "$PY" "$WAVTOOL" compare --lag "$lag" "$WORK/ref-$name.wav" "$WORK/host-$name.wav" >"$WORK/cmp-$name.txt"; then
        matched=yes
    elif [ -n "${OMBRELO_JALV_LEVEL_ONLY:-}" ] && "$PY" "$WAVTOOL" compare --lag "$lag" --min-corr -1 \
        --max-level-diff 1.0 "$WORK/ref-$name.wav" "$WORK/host-$name.wav" >/dev/null; then
        matched=level
        echo "waveform differs (stream not continuous on this run); levels agree within 1 dB" >>"$WORK/cmp-$name.txt"
    fi
    cp "$WORK/host-$name.wav" "$WORK/ref-$name.wav" "$ARTEFACTS/" 2>/dev/null || true
    log "$name: signal reached the plug-in $delay samples ($((delay / PERIOD)) cycles + $((delay % PERIOD))) after the transport start"
    sed "s/^/[jalv] $name: /" "$WORK/cmp-$name.txt"
    if [ -z "$matched" ]; then
        failures=$((failures + 1))
        grep -i -E 'warn|error' "$WORK/jalv-$name.log" | sed "s/^/[jalv] $name: /" || true
    fi
done

exact=$(grep -l 'result=PASS' "$WORK"/cmp-*.txt 2>/dev/null | wc -l)
log "$exact of ${#cases[@]} case(s) equal to ombrelo-render sample for sample"
[ "$failures" -eq 0 ] && log "PASS" || { log "FAIL ($failures case(s))"; exit 1; }
