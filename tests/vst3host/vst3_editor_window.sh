#!/usr/bin/env bash
# On the display run_on_display.sh made: the host test opens the plug-in's
# editor in a window and keeps it up for a few seconds; meanwhile this script
# takes a screenshot, finds the window and checks that it shows the editor's
# design canvas at scale 1. The host test's own checks must pass too.
set -u
host=$1
artifacts=$2
mkdir -p "$artifacts"
source "$(dirname "$0")/../support/screen_checks.sh"

log="$artifacts/vst3-editor-window.log"
MERIDANE_EDITOR_WINDOW_SECONDS=8 "$host" --gtest_filter=Vst3Host.OpensItsEditorInAWindow >"$log" 2>&1 &
test=$!
trap 'kill $test 2>/dev/null' EXIT

fail() {
    echo "$1"
    echo "the host test's output:"
    head -60 "$log"
    exit 1
}

wait_for_window "Meridane VST3 editor" || fail "the host's window with the editor is not on the screen"

# The plug-in's view joins the host's window and paints a moment after the
# window shows (longer on a busy machine or under a sanitizer): screenshots
# until it shows the canvas, for at most 5 s of the 8 the host keeps it.
shot="$artifacts/vst3-editor-window.png"
deadline=$((SECONDS + 5))
while [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.3
    rm -f "$shot"
    take_screenshot "$shot" || continue
    find_window "Meridane VST3 editor" && check_canvas "$shot" "$window_x" "$window_y" >/dev/null && break
done
[ -e "$shot" ] || fail "no screenshot could be taken"
find_window "Meridane VST3 editor" || fail "the host's window with the editor is not on the screen"
echo "window $window_id: ${window_width}x${window_height} at $window_x,$window_y"
[ "$window_width" -eq 1300 ] && [ "$window_height" -eq 960 ] \
    || fail "the window (${window_width}x${window_height}) is not the editor's size (1300x960)"
check_canvas "$shot" "$window_x" "$window_y" || fail "the host's window does not show the editor's canvas"

wait "$test"
rc=$?
trap - EXIT
[ "$rc" -eq 0 ] || fail "the host test failed (exit $rc)"
grep -q "\[  PASSED  \] 1 test" "$log" || fail "the host test did not run its editor test"
echo "the VST3 editor opened in a host's window and showed its canvas; screenshot: $shot"
