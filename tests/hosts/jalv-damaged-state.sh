#!/usr/bin/env bash
# jalv loading a saved LV2 state (jalv -l DIR) whose state text is damaged: a negative byte count,
# one past 32 bits, a body of the wrong length. jalv must come up as a JACK client with the
# plug-in's ports and stay up; the state is refused and the instance keeps its defaults.
#
# Usage: tests/hosts/jalv-damaged-state.sh
source "$(dirname "$0")/common.sh"
require jackd jalv jack_wait jack_lsp

start_jack 48000 256

# a jalv state directory whose state string is TEXT, as an LV2 host saves it
write_state_dir()
{
    mkdir -p "$1"
    cat >"$1/state.ttl" <<TTL
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .

<>
	a pset:Preset ;
	lv2:appliesTo <$URI> ;
	state:state [
		<$URI:StateString> "$2"
	] .
TTL
}

# name|state text
cases=(
    "negative count|-1.AAAAAAAA"
    "count past 32 bits|99999999999.AAAAAAAA"
    "body of the wrong length|2000.AAAAAAAA"
)

failures=0
for c in "${cases[@]}"; do
    IFS='|' read -r name text <<<"$c"
    dir="$WORK/state-${name// /-}"
    write_state_dir "$dir" "$text"

    # jalv reads commands from stdin and quits at its end: keep it open while the case runs
    rm -f "$WORK/stdin" && mkfifo "$WORK/stdin"
    sleep infinity >"$WORK/stdin" &
    hold_pid=$!
    jalv -n ombrelo -l "$dir" "$URI" <"$WORK/stdin" >"$WORK/jalv.log" 2>&1 &
    jalv_pid=$!
    HOST_PIDS+=($hold_pid $jalv_pid)

    problems=()
    wait_port ombrelo:audio_out_2 10 2>/dev/null || problems+=("no ports")
    sleep 1 # and still up a while later
    kill -0 "$jalv_pid" 2>/dev/null || problems+=("jalv exited: $(grep -v '^$' "$WORK/jalv.log" | tail -1)")

    kill "$jalv_pid" "$hold_pid" 2>/dev/null || true
    wait "$jalv_pid" "$hold_pid" 2>/dev/null || true

    if [ ${#problems[@]} -eq 0 ]; then
        log "$name: jalv came up with the plug-in's ports and stayed up"
    else
        log "$name: FAIL: ${problems[*]}"
        failures=$((failures + 1))
    fi
done

[ "$failures" -eq 0 ] && log "PASS" || { log "FAIL ($failures case(s))"; exit 1; }
