#!/usr/bin/env bash
# The values an LV2 host is told: Ombrelo's 17 settings are LV2 parameters, which a host knows only
# from the patch:Set messages the plug-in sends. jalv's GTK front end with its generic controls
# (under Xvfb) prints every message from the plug-in with -d; each case must report all 17 values:
#   - a fresh instance: the defaults
#   - an instance restored from a saved state (a factory preset's settings and an output level)
# The expected values come from the state blocks ombrelo-render writes.
#
# (jalv's console front end cannot show them: its `controls` command prints port values only,
# so it reads 0 for every parameter whatever the plug-in reports.)
#
# Usage: tests/hosts/jalv-values.sh   (OMBRELO_HOST_DISPLAY picks the X display, default a free one)
source "$(dirname "$0")/common.sh"
require jackd jalv.gtk3 Xvfb xdpyinfo jack_wait stdbuf

start_jack 48000 256

start_xvfb 1024x768 || exit 1
export NO_AT_BRIDGE=1

# the parameter values inside a state block, one id=value a line
block_values()
{
    "$PY" - "$1" "$HOSTS_DIR" <<'EOF'
import sys
sys.path.insert(0, sys.argv[2])
import hoststate
for k, v in hoststate.parameters_from_block(open(sys.argv[1], "rb").read()).items():
    print(f"{k}={v}")
EOF
}

# a jalv state directory holding a state block, as an LV2 host saves it
write_state_dir()
{
    local dir="$1" block="$2" text
    mkdir -p "$dir"
    text="$("$PY" -c "import sys; sys.path.insert(0, sys.argv[1]); import hoststate; \
print(hoststate.juce_base64_encode(open(sys.argv[2], 'rb').read()))" "$HOSTS_DIR" "$block")"
    cat >"$dir/state.ttl" <<EOF
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .

<>
	a pset:Preset ;
	lv2:appliesTo <$URI> ;
	state:state [
		<$URI:StateString> "$text"
	] .
EOF
}

# the last value the plug-in reported for each parameter in a jalv dump, one id=value a line
reported_values()
{
    "$PY" - "$1" "$URI" <<'EOF'
import re, sys
text, uri = open(sys.argv[1], errors="replace").read(), re.escape(sys.argv[2])
values = {}
for block in text.split("## ")[1:]:
    if not block.startswith("Plugin => UI"):
        continue
    m = re.search(r"patch:property <" + uri + r":(\w+)> ;\s*patch:value \"([^\"]+)\"", block)
    if m:
        values[m.group(1)] = m.group(2)
for k, v in values.items():
    print(f"{k}={v}")
EOF
}

"$PY" "$WAVTOOL" probe "$WORK/short.wav" --seconds 0.1 --rate 48000 >/dev/null
"$RENDER" --save-state "$WORK/defaults.state" "$WORK/short.wav" "$WORK/r0.wav" >/dev/null
"$RENDER" --preset "Dark Octave Down" --set output=-7.5 --save-state "$WORK/saved.state" \
    "$WORK/short.wav" "$WORK/r1.wav" >/dev/null
write_state_dir "$WORK/saved" "$WORK/saved.state"

# name|state block with the expected values|jalv options
cases=(
    "fresh instance|$WORK/defaults.state|"
    "restored state|$WORK/saved.state|-l $WORK/saved"
)

failures=0
for c in "${cases[@]}"; do
    IFS='|' read -r name expected options <<<"$c"
    dump="$WORK/dump-${name// /-}.txt"
    # shellcheck disable=SC2086 # the options are words
    stdbuf -oL jalv.gtk3 -g -d $options "$URI" >"$dump" 2>&1 &
    jalv_pid=$!
    HOST_PIDS+=($jalv_pid)
    for _ in $(seq 200); do
        [ "$(reported_values "$dump" | wc -l)" -ge 17 ] && break
        kill -0 "$jalv_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill "$jalv_pid" 2>/dev/null || true
    wait "$jalv_pid" 2>/dev/null || true

    reported="$(reported_values "$dump")"
    bad=0
    while IFS='=' read -r id want; do
        case "$id" in selectedPreset*) continue ;; esac
        got="$(sed -n "s/^$id=//p" <<<"$reported")"
        if [ -z "$got" ] || ! "$PY" -c "import sys; w, g = float(sys.argv[1]), float(sys.argv[2]); \
sys.exit(0 if abs(w - g) <= 1e-4 * max(1.0, abs(w)) else 1)" "$want" "$got" 2>/dev/null; then
            log "$name: $id reported as '${got:-nothing}', holds $want"
            bad=1
        fi
    done < <(block_values "$expected")
    log "$name: $(grep -c . <<<"$reported" || true) value(s) reported: $(tr '\n' ' ' <<<"$reported")"
    if [ "$bad" -ne 0 ]; then
        failures=$((failures + 1))
        grep -i -E 'error|warn' "$dump" | head -5 | sed "s/^/[jalv] $name: /" || true
    fi
done

[ "$failures" -eq 0 ] && log "PASS" || { log "FAIL ($failures case(s))"; exit 1; }
