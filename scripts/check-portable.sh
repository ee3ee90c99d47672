#!/usr/bin/env bash
# The portable DSP (no SSE2 paths) must give the same bits as the SSE2 build: builds the DSP, its
# tests and the golden tool without SSE2, runs the DSP tests, prints the golden renders' SNRs
# against the stored ones, then writes them with both builds and compares the files byte for byte
# (identical files pass the golden bounds wherever the SSE2 build passes them).
# Usage: scripts/check-portable.sh [SSE2_BUILD_DIR]   (default: build, as scripts/test.sh leaves it)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
reference="$(cd "${1:-${OMBRELO_BUILD_DIR:-$root/build}}" && pwd)"
build="${OMBRELO_PORTABLE_BUILD_DIR:-$root/build-portable}"
jobs="$(nproc 2>/dev/null || echo 2)"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOMBRELO_PORTABLE_DSP=ON \
    -DOMBRELO_HOST_TESTS=OFF -DOMBRELO_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$reference" --parallel "$jobs" --target ombrelo-golden
cmake --build "$build" --parallel "$jobs" --target ombrelo_dsp_tests ombrelo-golden

"$build/tests/ombrelo_dsp_tests" --gtest_brief=1
"$build/bin/ombrelo-golden" compare "$root/tests/golden"

renders="$(mktemp -d)"
trap 'rm -rf "$renders"' EXIT
mkdir -p "$renders/sse2" "$renders/portable"
(cd "$renders" && "$reference/bin/ombrelo-golden" write sse2 >/dev/null && "$build/bin/ombrelo-golden" write portable >/dev/null)
differing=0
for file in "$renders"/sse2/*.f32; do
    name="$(basename "$file")"
    if ! cmp -s "$file" "$renders/portable/$name"; then
        echo "portable build differs from SSE2: $name ($(cmp "$file" "$renders/portable/$name" | head -1))"
        differing=1
    fi
done
count="$(ls "$renders"/sse2/*.f32 | wc -l)"
if [ "$differing" -ne 0 ] || [ "$count" -eq 0 ]; then
    echo "portable check failed" >&2
    exit 1
fi
echo "portable build: $count golden renders identical to the SSE2 build"
