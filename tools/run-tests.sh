#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs the whole test suite.
# --build only builds; --run only runs the suite of a build made before.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/steps.sh

jobs=${MERIDANE_JOBS:-$(nproc)}
build=${MERIDANE_BUILD_DIR:-build}
if [ "$build_step" = 1 ]; then
    bash tools/install-deps.sh
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug
    cmake --build "$build" --parallel "$jobs"
fi
if [ "$run_step" = 1 ]; then
    bash tools/seed-test-costs.sh "$build"
    status=0
    ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 600 || status=$?
    if [ "$status" != 0 ]; then
        bash tools/show-failed-tests.sh "$build"
        exit "$status"
    fi
fi
