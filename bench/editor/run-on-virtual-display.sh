#!/usr/bin/env bash
# Runs a command (the editor's CPU benchmark) on a private virtual display
# large enough for the editor at display scale 2 (2600 x 1920), with HOME and
# the log folder in a scratch folder of their own.
#   bench/editor/run-on-virtual-display.sh build-release/bench/editor/editor_cpu_bench [arguments...]
set -u
command -v xvfb-run >/dev/null 2>&1 || { echo "xvfb-run is missing (tools/install-deps.sh installs it)"; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

HOME="$scratch" CORVANE_LOG_DIR="$scratch" \
    xvfb-run -a -s "-screen 0 2700x2000x24 -nolisten tcp" "$@"
