#!/usr/bin/env bash
# Builds the test suite with AddressSanitizer and UndefinedBehaviorSanitizer
# (in build-asan/, benchmarks left out) and runs it. Any report fails the run.
# The code is compiled at -O1, the sanitizers' usual level: every access is
# checked all the same, and the suite runs several times faster than unoptimised.
# --build only builds; --run only runs the suite of a build made before.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/steps.sh

jobs=${MERIDANE_JOBS:-$(nproc)}
build=${MERIDANE_ASAN_BUILD_DIR:-build-asan}
if [ "$build_step" = 1 ]; then
    bash tools/install-deps.sh
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMERIDANE_DEBUG_OPTIMISATION=-O1 \
        -DMERIDANE_ASAN=ON -DMERIDANE_BENCH=OFF
    cmake --build "$build" --parallel "$jobs"
fi
[ "$run_step" = 1 ] || exit 0
bash tools/seed-test-costs.sh "$build"

# Leaks are left to the framework's own leak detector: the system's font and
# X libraries keep allocations for the life of the process.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=$PWD/tools/ubsan-suppressions.txt
# The crash-report tests crash a child on purpose; the sanitizers catch that
# crash before the instrument's own handler can, so they run in the plain
# suite only.
status=0
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 900 -E '^ProcessLog\.Crash' || status=$?
if [ "$status" != 0 ]; then
    bash tools/show-failed-tests.sh "$build"
    exit "$status"
fi
