#!/usr/bin/env bash
# The window opens where it was last, on the screen. On the display
# run_on_display.sh made, whose window manager frames every window (and
# takes a place asked for a window as its frame's), the standalone program
# is started and closed ten times in one home: each time its window comes up
# exactly where it was when the program last ended (the first time, where a
# settings file left by an earlier run says), with its frame on the screen,
# and the place kept as it ends is the place it was at. Then the settings
# say the window was so low that it would reach below the screen: it comes
# up pulled in, frame and all, no further than that, and that place is kept.
# Screenshots go to the artifacts folder.
#   standalone_place.sh program artifacts
set -u
program=$1
artifacts=$2
mkdir -p "$artifacts"
source "$(dirname "$0")/../support/screen_checks.sh"

log="$artifacts/standalone-place.log"
: >"$log"
source "$(dirname "$0")/standalone_checks.sh"

# run_once n: opens the program where the settings say, checks its frame is
# on the screen, closes it and checks the place kept.
run_once() {
    open_program "$artifacts/standalone-place-$1.png"
    local shown_x=$window_x shown_y=$window_y
    window_on_screen || fail "start $1: the window is not on the screen"
    close_program
    saved_place || fail "start $1: the program kept no place for its window"
    [ "$saved_x" -eq "$shown_x" ] && [ "$saved_y" -eq "$shown_y" ] \
        || fail "start $1: the window was at $shown_x,$shown_y, but the program kept $saved_x,$saved_y"
    echo "start $1: the window opened at $shown_x,$shown_y (its frame at $frame_x,$frame_y) and kept that place"
}

save_place 120 160
for n in $(seq 1 10); do
    run_once "$n"
    [ "$saved_x" -eq 120 ] && [ "$saved_y" -eq 160 ] || fail "start $n: the window moved away from 120,160"
done

# So low that the window's bottom would be 100 pixels below the screen (the
# window is 994 pixels high, the screen 1200): it comes up moved up as far as
# its frame needs, and no further.
screen_height=$(xwininfo -root | awk '/^ *Height:/ { print $2 }')
save_place 120 306
start_program
deadline=$((SECONDS + 60))
last_place=""
until look_at_window "Meridane" && [ "$window_x" -eq 120 ] && [ $((frame_y + frame_height)) -eq "$screen_height" ]; do
    program_running || fail "the program ended before its window was pulled onto the screen"
    if [ "$SECONDS" -ge "$deadline" ]; then
        [ -n "$last_place" ] && ! window_on_screen && fail "the window saved too low stayed at $window_x,$window_y"
        [ -n "$last_place" ] && fail "the window saved too low is at $window_x,$window_y, its frame's bottom at $((frame_y + frame_height)): not pulled in just far enough to $screen_height"
        fail "the window saved too low never settled: $settle_report"
    fi
    sleep 0.2
done
wait_for_canvas "Meridane" "$artifacts/standalone-place-low.png" || fail "the window never showed the editor's canvas"
window_on_screen || fail "the window saved too low is not on the screen"
shown_x=$window_x
shown_y=$window_y
close_program
saved_place || fail "the program kept no place for its window"
[ "$saved_x" -eq "$shown_x" ] && [ "$saved_y" -eq "$shown_y" ] \
    || fail "the window pulled in was at $shown_x,$shown_y, but the program kept $saved_x,$saved_y"
echo "saved too low (120,306), the window opened at $shown_x,$shown_y with its frame's bottom at the screen's, and kept that place"
exit 0
