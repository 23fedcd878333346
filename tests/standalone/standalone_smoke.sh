#!/usr/bin/env bash
# Starts the standalone program on the display run_on_display.sh made and
# checks that it comes up without an audio device: it opens its log, its
# window comes on the screen at the editor's size and shows the editor's
# design canvas at scale 1, and it stays up, its canvas still moving (the sky
# wheel's sun and particles) after it showed. Saves a screenshot of the
# display as a PNG. Stops the program.
set -u
program=$1
artifacts=$2
mkdir -p "$artifacts"
source "$(dirname "$0")/../support/screen_checks.sh"

log="$artifacts/standalone.log"
: >"$log"
source "$(dirname "$0")/standalone_checks.sh"

# The screenshot is kept, so that a person can look at what went wrong too.
shot="$artifacts/standalone.png"
start_program
wait_for_canvas "Meridane" "$shot" || { program_running; fail "the window does not show the editor's canvas"; }
echo "window $window_id: ${window_width}x${window_height} at $window_x,$window_y"
program_running || fail "the standalone program ended after showing its window"

grep -q "^Meridane 1.0.0 on " "$CORVANE_LOG_DIR/meridane.log" 2>/dev/null \
    || fail "the standalone program kept no log with its welcome line in CORVANE_LOG_DIR"

# Up and running: the wheel at the canvas's centre keeps changing, on a
# canvas still where it was, for at most a minute.
wheel="160x160+$((canvas_left + 570))+$((canvas_top + 386))"
later=$(mktemp --suffix=.png)
deadline=$((SECONDS + 60))
while :; do
    take_screenshot "$later" || fail "no screenshot could be taken"
    moving=$(pixels_apart "$shot" "$wheel" "$later" "$wheel")
    [ "${moving:-0}" -ge 20 ] && check_canvas "$later" "$canvas_left" "$canvas_top" >/dev/null && break
    program_running || fail "the standalone program ended while its window showed"
    [ "$SECONDS" -lt "$deadline" ] || fail "the sky wheel stood still for a minute after the window showed"
    sleep 0.4
done
rm -f "$later"
program_running || fail "the standalone program ended while its window showed"

echo "the standalone program opened its log, showed its canvas and kept it moving ($moving pixels of the wheel changed); screenshot: $shot"
exit 0
