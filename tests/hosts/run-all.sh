#!/usr/bin/env bash
# The host-integration suite: Ombrelo in hosts we did not write. Installs the host packages that
# are missing, builds when there is no build yet, then runs every host script and prints a summary.
#
# Usage: tests/hosts/run-all.sh [--no-install] [SCRIPT ...]
#   OMBRELO_BUILD_DIR   the build to test (default build/)
#   SCRIPT              a subset, e.g. jalv lv2-validate (default: all)
# Figures and files (recordings, exports, the editor screenshot) go to tests/hosts/artefacts/.
set -uo pipefail
hosts="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$hosts/../.." && pwd)"
export OMBRELO_BUILD_DIR="${OMBRELO_BUILD_DIR:-$root/build}"

install=1
if [ "${1:-}" = "--no-install" ]; then
    install=0
    shift
fi
scripts=("$@")
[ ${#scripts[@]} -gt 0 ] || scripts=(lv2-validate jalv jalv-tempo jalv-values ardour ardour-sync ardour-transport jalv-editor standalone-jack standalone-visibility jalv-visibility standalone-damaged-settings jalv-damaged-state)

if [ "$install" -eq 1 ]; then
    "$hosts/install-host-deps.sh" || exit 1
fi
if [ ! -x "$OMBRELO_BUILD_DIR/bin/ombrelo-render" ]; then
    "$root/scripts/install-deps.sh" && "$root/scripts/build.sh" "$OMBRELO_BUILD_DIR" || exit 1
fi

mkdir -p "$hosts/artefacts"
results=()
failed=0
for s in "${scripts[@]}"; do
    s="${s%.sh}"
    echo "=== $s"
    start=$(date +%s)
    # JACK clients print connection chatter on stderr; the figures are on stdout
    bash "$hosts/$s.sh" 2> >(grep -v -E 'Cannot (connect|read)|jack server is not running|JackShm|Could not read result' >&2)
    rc=$?
    results+=("$(printf '%-14s %s  (%ss)' "$s" "$([ $rc -eq 0 ] && echo PASS || echo FAIL)" $(($(date +%s) - start)))")
    [ $rc -eq 0 ] || failed=$((failed + 1))
done

echo "=== summary"
printf '%s\n' "${results[@]}"
exit $((failed > 0))
