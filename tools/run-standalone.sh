#!/usr/bin/env bash
# Installs the dependencies, builds the standalone instrument and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

# Only the two deliverables are built; the test and benchmark switches are
# left as they are, so that the README's benchmark command works in the same
# folder before or after this one.
jobs=${MERIDANE_JOBS:-$(nproc)}
build=${MERIDANE_BUILD_DIR:-build-release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --parallel "$jobs" --target Meridane_Standalone Meridane_VST3

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Built. The program opens a window, and there is no display here (DISPLAY is not set):" >&2
    echo "run this in a desktop session, or as: xvfb-run -a bash tools/run-standalone.sh" >&2
    exit 1
fi

exec "$build/targets/Meridane_artefacts/Release/Standalone/Meridane" "$@"
