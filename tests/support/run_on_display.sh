#!/usr/bin/env bash
# Runs a command on a private virtual display (Xvfb, 1600 x 1200, 24 bits)
# with a small window manager (twm), DISPLAY set for it, HOME and the log
# folder in a scratch folder of their own, and stops everything afterwards.
# The command's exit status is this script's.
#   run_on_display.sh command [arguments...]
set -u

command -v Xvfb >/dev/null 2>&1 || { echo "Xvfb is missing (tools/install-deps.sh installs it)"; exit 1; }
command -v twm >/dev/null 2>&1 || { echo "twm is missing (tools/install-deps.sh installs it)"; exit 1; }

scratch=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    sleep 0.5
    for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done
    rm -rf "$scratch"
}
trap cleanup EXIT

# A free display number.
display=""
for n in $(seq 91 140); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free display"; exit 1; }

Xvfb "$display" -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done

export DISPLAY=$display
export HOME=$scratch/home
export XDG_CONFIG_HOME=$HOME/.config
export CORVANE_LOG_DIR=$HOME/log
# What runs here asks the public services for the present sky: its requests go
# through a proxy on a loopback port where nothing listens, and fail at once.
export http_proxy=http://127.0.0.1:9 https_proxy=http://127.0.0.1:9 all_proxy=http://127.0.0.1:9
export no_proxy=127.0.0.1,localhost
mkdir -p "$HOME"
twm >/dev/null 2>&1 &
pids+=($!)
sleep 0.5

"$@"
