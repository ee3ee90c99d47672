# Shared set-up for the host scripts: where the build is, a private HOME with the bundles installed,
# a private JACK server. Source it; it defines variables and functions, and cleans up on exit.
set -euo pipefail

HOSTS_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$HOSTS_DIR/../.." && pwd)"
BUILD="${OMBRELO_BUILD_DIR:-$ROOT/build}"
BUILD="$(cd "$BUILD" && pwd)"
BUNDLES="$BUILD/Ombrelo_artefacts/Release"
RENDER="$BUILD/bin/ombrelo-render"
URI="https://brisko-plugins.org/plugins/ombrelo"
PY=/usr/bin/python3 # the system interpreter, which has Debian's numpy
WAVTOOL="$HOSTS_DIR/wavtool.py"
ARTEFACTS="${OMBRELO_HOST_ARTEFACTS:-$HOSTS_DIR/artefacts}"
mkdir -p "$ARTEFACTS"

# require CMD...: exit 77 (skipped, for CTest's SKIP_RETURN_CODE) when a host tool is not installed
require()
{
    local c
    for c in "$@"; do
        command -v "$c" >/dev/null 2>&1 || { echo "skipped: $c is not installed (tests/hosts/install-host-deps.sh)"; exit 77; }
    done
}

for f in "$RENDER" "$BUNDLES/LV2/Ombrelo.lv2/manifest.ttl" "$BUNDLES/VST3/Ombrelo.vst3"; do
    [ -e "$f" ] || { echo "missing $f: build first (scripts/build.sh $BUILD)" >&2; exit 2; }
done

# Everything a host sees lives below WORK: HOME (with ~/.lv2, ~/.vst3, ~/.config), the JACK
# server's name, the WAV files. Nothing of the user's own plug-in folders or host settings is used.
WORK="$(mktemp -d "${TMPDIR:-/tmp}/ombrelo-hosts.XXXXXX")"
export HOME="$WORK/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
mkdir -p "$HOME/.lv2" "$HOME/.vst3" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
cp -r "$BUNDLES/LV2/Ombrelo.lv2" "$HOME/.lv2/"
cp -r "$BUNDLES/VST3/Ombrelo.vst3" "$HOME/.vst3/"
# Ardour trusts its scan cache only when it is strictly newer than the module: a copy made in the
# same second as the scan would count as changed and be skipped
find "$HOME/.lv2" "$HOME/.vst3" -exec touch -d "1 minute ago" {} +
export LV2_PATH="$HOME/.lv2:/usr/lib/x86_64-linux-gnu/lv2:/usr/lib/lv2"

HOST_PIDS=()
cleanup()
{
    local pid i n=${#HOST_PIDS[@]}
    # clients before the JACK server they talk to (a client whose server went first can hang in
    # libjack), and what still runs after a few seconds is killed outright
    for ((i = n - 1; i >= 0; --i)); do
        pid="${HOST_PIDS[i]}"
        [ -n "$pid" ] || continue
        kill "$pid" 2>/dev/null || continue
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    [ -n "${OMBRELO_HOST_KEEP:-}" ] || rm -rf "$WORK"
}
trap cleanup EXIT

log() { echo "[$(basename "$0" .sh)] $*"; }

# start_jack RATE PERIOD: a JACK server on the dummy backend under a name of our own
start_jack()
{
    # One fixed name: JACK's registry holds only a few servers and reclaims a dead server's entry
    # only for the same name, so a name per run would fill it after a few killed runs.
    # OMBRELO_JACK_SERVER names another one, for a run beside the suite.
    export JACK_DEFAULT_SERVER="${OMBRELO_JACK_SERVER:-ombrelo-host-suite}"
    export JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
    jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r "$1" -p "$2" -C 2 -P 2 \
        >"$WORK/jackd.log" 2>&1 &
    HOST_PIDS+=($!)
    jack_wait -w -t 10 >/dev/null || { cat "$WORK/jackd.log" >&2; return 1; }
}

# start_xvfb WIDTHxHEIGHT: an X server on a free display of our own (OMBRELO_HOST_DISPLAY picks one),
# exported as DISPLAY
start_xvfb()
{
    local display="${OMBRELO_HOST_DISPLAY:-}" n
    if [ -z "$display" ]; then
        for n in $(seq 90 140); do
            [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
        done
    fi
    [ -n "$display" ] || { log "no free X display"; return 1; }
    Xvfb "$display" -screen 0 "${1}x24" -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
    HOST_PIDS+=($!)
    export DISPLAY="$display"
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
}

# wait_port PATTERN [SECONDS]: until a JACK port whose name contains PATTERN exists
wait_port()
{
    local i
    for ((i = 0; i < ${2:-20} * 10; ++i)); do
        jack_lsp 2>/dev/null | grep -q -- "$1" && return 0
        sleep 0.1
    done
    echo "no JACK port matching $1" >&2
    return 1
}
