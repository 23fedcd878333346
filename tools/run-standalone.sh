#!/usr/bin/env bash
# Installs the dependencies, builds the standalone instrument and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

build=${MERIDANE_BUILD_DIR:-build-release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMERIDANE_TESTS=OFF -DMERIDANE_BENCH=OFF
cmake --build "$build" --parallel "$(nproc)" --target Meridane_Standalone Meridane_VST3
exec "$build/targets/Meridane_artefacts/Release/Standalone/Meridane" "$@"
