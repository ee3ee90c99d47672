#!/usr/bin/env bash
# Builds the test suite under sanitizers, each in its own build directory, and runs it.
#
#   scripts/sanitize.sh [BUILD_DIR]            AddressSanitizer + UndefinedBehaviorSanitizer: the whole
#                                              CTest suite (default BUILD_DIR: build-asan)
#   scripts/sanitize.sh --thread [BUILD_DIR]   ThreadSanitizer: the thread-safety test and the
#                                              processor tests (default BUILD_DIR: build-tsan)
#
# Any sanitizer report fails the run. OMBRELO_SANITIZE_JOBS sets the parallel build and test jobs
# (default: the number of cores, at most 8).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

mode=address
if [[ "${1:-}" == "--thread" ]]; then
    mode=thread
    shift
fi

cores="$(nproc 2>/dev/null || echo 2)"
jobs="${OMBRELO_SANITIZE_JOBS:-$(( cores < 8 ? cores : 8 ))}"

# -O1 with line tables: the sanitizers' usual level, and it builds in little more than half the CPU time of -O3
# (the framework's Release flags force -O3, so the build type is RelWithDebInfo with its flags set).
configure() {
    cmake -S "$root" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
        -DOMBRELO_BUILD_BENCHMARKS=OFF -DOMBRELO_HOST_TESTS=OFF -DOMBRELO_SANITIZE="$2" >/dev/null
}

if [[ "$mode" == address ]]; then
    build="${1:-$root/build-asan}"
    configure "$build" address,undefined
    # the plug-in wrappers are not under test (the real-host checks run in the normal build);
    # everything the suite runs is built
    runners=(ombrelo-chain-runner)
    # the runner with the web build's maths functions is there where musl-gcc is (grep reads the
    # whole list: with -q it would stop early and, under pipefail, ninja's broken pipe fails the test)
    if ninja -C "$build" -t targets all | grep '^ombrelo-chain-runner-wasm-libm:' >/dev/null; then
        runners+=(ombrelo-chain-runner-wasm-libm)
    fi
    cmake --build "$build" --parallel "$jobs" --target ombrelo_dsp_tests ombrelo_tests ombrelo-render ombrelo-soak \
        "${runners[@]}"

    export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:strict_init_order=1:check_initialization_order=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
    # the page's browser tests check the page, not native code (the normal build runs them)
    ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 1800 -E '^web\.page\.'
else
    build="${1:-$root/build-tsan}"
    configure "$build" thread
    cmake --build "$build" --parallel "$jobs" --target ombrelo_tests

    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
    # a fixed environment: the tests write their preset folder under HOME
    mkdir -p "$build/test-home"
    HOME="$build/test-home" "$build/tests/ombrelo_tests" --gtest_filter='ThreadSafety.*:ProcessorTest.*'
fi
