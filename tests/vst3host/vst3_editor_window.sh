#!/usr/bin/env bash
# On the display run_on_display.sh made: the host test opens the plug-in's
# editor in a window and keeps it up; meanwhile this script takes
# screenshots, finds the window and checks that it shows the editor's design
# canvas at scale 1, then lets the host close it. The host test's own checks
# must pass too.
set -u
host=$1
artifacts=$2
mkdir -p "$artifacts"
source "$(dirname "$0")/../support/screen_checks.sh"

# The host keeps the window up until the script leaves the "done" file, for
# at most 90 s.
log="$artifacts/vst3-editor-window.log"
done="$artifacts/vst3-editor-window.done"
rm -f "$done"
MERIDANE_EDITOR_WINDOW_SECONDS=90 MERIDANE_EDITOR_WINDOW_DONE="$done" \
    "$host" --gtest_filter=Vst3Host.OpensItsEditorInAWindow >"$log" 2>&1 &
test=$!
trap 'kill $test 2>/dev/null' EXIT

fail() {
    echo "$1"
    echo "the host test's output:"
    head -60 "$log"
    exit 1
}

# The host shows its window first and gives it the plug-in's view once the
# bundle has loaded; the view paints a moment later (all of it longer on a
# busy machine or under a sanitizer).
shot="$artifacts/vst3-editor-window.png"
wait_for_canvas "Meridane VST3 editor" "$shot" || fail "the host's window does not show the editor's canvas"
echo "window $window_id: ${window_width}x${window_height} at $window_x,$window_y"
[ "$window_width" -eq 1300 ] && [ "$window_height" -eq 960 ] \
    || fail "the window (${window_width}x${window_height}) is not the editor's size (1300x960)"
touch "$done"

wait "$test"
rc=$?
trap - EXIT
[ "$rc" -eq 0 ] || fail "the host test failed (exit $rc)"
grep -q "\[  PASSED  \] 1 test" "$log" || fail "the host test did not run its editor test"
echo "the VST3 editor opened in a host's window and showed its canvas; screenshot: $shot"
