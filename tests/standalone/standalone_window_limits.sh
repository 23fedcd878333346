#!/usr/bin/env bash
# The window keeps inside the screen: on the 1600 x 1200 display
# run_on_display.sh made, the standalone program's window is asked to grow
# to 3000 x 2400 (as a drag of its corner would ask). It grows, as far as
# the screen allows at the canvas's shape (to within a frame's width of the
# screen's width or height), and no further than the display. A screenshot
# goes to the artifacts folder.
set -u
program=$1
artifacts=$2
mkdir -p "$artifacts"
source "$(dirname "$0")/../support/screen_checks.sh"

log="$artifacts/standalone-window-limits.log"
: >"$log"
source "$(dirname "$0")/standalone_checks.sh"

shot="$artifacts/standalone-window-limits.png"
start_program
wait_for_canvas "Meridane" "$shot" || fail "the window never showed the editor's canvas"
startWidth=$window_width
startHeight=$window_height
root=$(xwininfo -root)
screenWidth=$(echo "$root" | awk '/^ *Width:/ { print $2 }')
screenHeight=$(echo "$root" | awk '/^ *Height:/ { print $2 }')

xdotool windowsize "$window_id" 3000 2400
# The window manager hands the size on, the editor keeps to its limits and
# shape and the window follows, one after the other: wait, for at most a
# minute, until the window has grown, fits the screen and keeps its size
# over two looks; a window that grows past the screen or not at all never
# gets there.
grown() {
    [ "$window_width" -gt "$startWidth" ] || [ "$window_height" -gt "$startHeight" ] || { report="it did not grow"; return 1; }
    [ "$window_width" -le "$screenWidth" ] || { report="it is wider than the screen"; return 1; }
    [ "$window_height" -le "$screenHeight" ] || { report="it is taller than the screen"; return 1; }
    # A frame is a few dozen pixels at most.
    [ "$window_width" -ge $((screenWidth - 64)) ] || [ "$window_height" -ge $((screenHeight - 64)) ] \
        || { report="it did not grow as far as the screen allows"; return 1; }
}
deadline=$((SECONDS + 60))
last=""
while :; do
    find_window "Meridane" || fail "the window is gone after it was asked to grow"
    now="${window_width}x${window_height}"
    grown && [ "$now" = "$last" ] && break
    last=$now
    program_running || fail "the program ended after its window was asked to grow"
    [ "$SECONDS" -lt "$deadline" ] || { take_screenshot "$shot"; fail "asked for 3000 x 2400, the window is ${now} after a minute (it started at ${startWidth}x${startHeight}, the screen is ${screenWidth}x${screenHeight}): $report"; }
    sleep 0.3
done
take_screenshot "$shot"
echo "asked for 3000 x 2400, the window grew from ${startWidth}x${startHeight} to ${window_width}x${window_height} on a ${screenWidth}x${screenHeight} screen"
exit 0
