#!/usr/bin/env bash
# Starts the standalone program on the display run_on_display.sh made, checks
# that it is still running after a while, that it opened its log, that its
# window comes on the screen at the editor's size and shows the editor's
# design canvas at scale 1, and saves a screenshot of the display as a PNG.
# Stops the program.
set -u
program=$1
artifacts=$2
mkdir -p "$artifacts"
source "$(dirname "$0")/../support/screen_checks.sh"

log="$artifacts/standalone.log"
"$program" >"$log" 2>&1 &
app=$!
trap 'kill $app 2>/dev/null; sleep 0.5; kill -9 $app 2>/dev/null' EXIT

for _ in $(seq 1 8); do
    sleep 1
    if ! kill -0 "$app" 2>/dev/null; then
        wait "$app"; rc=$?
        echo "the standalone program ended early (exit $rc); its output:"
        cat "$log"
        exit 1
    fi
done

fail() {
    echo "$1"
    echo "the program's output:"
    grep -v BadAtom "$log" | head -40
    exit 1
}

# The screenshot is kept, so that a person can look at what went wrong too.
shot="$artifacts/standalone.png"
wait_for_canvas "Meridane" "$shot" || fail "the window does not show the editor's canvas"
echo "window $window_id: ${window_width}x${window_height} at $window_x,$window_y"
kill -0 "$app" 2>/dev/null || fail "the standalone program ended after showing its window"

grep -q "^Meridane 1.0.0 on " "$CORVANE_LOG_DIR/meridane.log" 2>/dev/null \
    || fail "the standalone program kept no log with its welcome line in CORVANE_LOG_DIR"

echo "the standalone program stayed up for 8 s, opened its log and showed its canvas; screenshot: $shot"
exit 0
