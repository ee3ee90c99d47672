# Helpers for the checks that watch the editor while its window is shown and hidden. Source it
# after common.sh. The editor keeps its painted-frame and reel-step counts in $COUNTS (through
# OMBRELO_FRAME_COUNTS), and a process's CPU is read from /proc.

CPU_SECONDS="${OMBRELO_CPU_SECONDS:-10}"
export OMBRELO_FRAME_COUNTS="$WORK/frame-counts"
COUNTS="$OMBRELO_FRAME_COUNTS"

# cpu_percent PID [SECONDS]: the share of one core the process (all its threads) used over SECONDS of
# wall time: utime + stime from /proc/PID/stat, in clock ticks, before and after.
cpu_percent()
{
    local pid=$1 seconds=${2:-$CPU_SECONDS} hz t0 t1 w0 w1
    hz="$(getconf CLK_TCK)"
    t0="$(awk '{ print $14 + $15 }' "/proc/$pid/stat")"
    w0="$(date +%s.%N)"
    sleep "$seconds"
    t1="$(awk '{ print $14 + $15 }' "/proc/$pid/stat")"
    w1="$(date +%s.%N)"
    awk -v a="$t0" -v b="$t1" -v c="$w0" -v d="$w1" -v hz="$hz" 'BEGIN { printf "%.2f", 100 * (b - a) / hz / (d - c) }'
}

# count NAME: a figure from the counts file (frames, turns, shown)
count() { awk -v k="$1" '$1 == k { v = $2 } END { print v + 0 }' "$COUNTS" 2>/dev/null || echo 0; }

# wait_shown 0|1: until the editor reports itself hidden or shown (at most 5 s)
wait_shown()
{
    local _
    for _ in $(seq 50); do
        [ "$(count shown)" = "$1" ] && return 0
        sleep 0.1
    done
    log "FAIL: the editor did not report shown=$1 (counts: $(tr '\n' ' ' <"$COUNTS" 2>/dev/null))"
    return 1
}

FAILED=0
fail() { log "FAIL: $*"; FAILED=1; }

# check_hidden PID WHAT: with the editor just reported hidden, measures the CPU and checks that no
# frame was painted and no reel turned meanwhile. Sets HIDDEN_CPU.
check_hidden()
{
    local frames turns
    frames="$(count frames)" turns="$(count turns)"
    HIDDEN_CPU="$(cpu_percent "$1")"
    # the counts are written only when they change: wait for a write that might be pending
    sleep 0.5
    log "$2: ${HIDDEN_CPU} % of a core; frames $frames -> $(count frames), reel steps $turns -> $(count turns)"
    [ "$(count frames)" = "$frames" ] || fail "$2: the editor painted frames"
    [ "$(count turns)" = "$turns" ] || fail "$2: the reels turned"
}

# check_shown PID WHAT: the editor paints and turns the reels while shown. Sets SHOWN_CPU.
check_shown()
{
    local frames turns
    frames="$(count frames)" turns="$(count turns)"
    SHOWN_CPU="$(cpu_percent "$1")"
    sleep 0.5
    log "$2: ${SHOWN_CPU} % of a core; frames $frames -> $(count frames), reel steps $turns -> $(count turns)"
    [ "$(count frames)" -gt $((frames + CPU_SECONDS * 20)) ] || fail "$2: the editor painted too few frames"
    [ "$(count turns)" -gt $((turns + CPU_SECONDS * 20)) ] || fail "$2: the reels stood still"
}

# below A B: A < B as decimals
below() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }
