#!/usr/bin/env bash
# Starts the standalone program on a private virtual display with a small
# window manager, checks that it is still running after a while and that it
# opened its log, and saves a screenshot of the display. Stops everything it
# started.
set -u
program=$1
artifacts=$2
mkdir -p "$artifacts"

home=$(mktemp -d)
log="$artifacts/standalone.log"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    sleep 0.5
    for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done
    rm -rf "$home"
}
trap cleanup EXIT

# A free display number.
display=""
for n in $(seq 91 140); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free display"; exit 1; }

Xvfb "$display" -screen 0 1400x1000x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done

export DISPLAY=$display
export HOME=$home
export XDG_CONFIG_HOME=$home/.config
export CORVANE_LOG_DIR=$home/log
twm >/dev/null 2>&1 &
pids+=($!)
sleep 0.5

"$program" >"$log" 2>&1 &
app=$!
pids+=($app)

for _ in $(seq 1 8); do
    sleep 1
    if ! kill -0 "$app" 2>/dev/null; then
        wait "$app"; rc=$?
        echo "the standalone program ended early (exit $rc); its output:"
        cat "$log"
        exit 1
    fi
done

if command -v xwd >/dev/null 2>&1; then
    xwd -root -silent -display "$display" > "$artifacts/standalone.xwd" 2>/dev/null || true
    if command -v convert >/dev/null 2>&1; then
        convert "$artifacts/standalone.xwd" "$artifacts/standalone.png" 2>/dev/null || true
    fi
fi

if ! grep -q "^Meridane 1.0.0 on " "$home/log/meridane.log" 2>/dev/null; then
    echo "the standalone program kept no log with its welcome line in CORVANE_LOG_DIR"
    exit 1
fi

echo "the standalone program stayed up for 8 s and opened its log"
exit 0
