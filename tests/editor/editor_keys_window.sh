#!/usr/bin/env bash
# On the display run_on_display.sh made: the editor test opens the editor in
# a window of its own beside a second, small window of the same program;
# this script types on the keyboard with xdotool, as a player does. Each
# step waits for the test's file saying that the previous one arrived, so
# that neither side relies on how fast the other runs: "a" held; shift held
# with "s"; everything let go; "x" and "a" held; the focus moved to the
# other window while "a" is down and "a" let go there, which the editor
# never hears of (its timer must end the note).
set -u
tests=$1
artifacts=$2
mkdir -p "$artifacts"
source "$(dirname "$0")/../support/screen_checks.sh"
command -v xdotool >/dev/null 2>&1 || { echo "xdotool is missing (tools/install-deps.sh installs it)"; exit 1; }

handshake=$(mktemp -d)
log="$artifacts/editor-keys-window.log"
MERIDANE_KEYS_HANDSHAKE=$handshake "$tests" \
    --gtest_filter=EditorTest.KeysHeldInAWindowPlayAndAKeyLetGoElsewhereStopsSounding >"$log" 2>&1 &
test=$!
trap 'xdotool keyup a s shift >/dev/null 2>&1; kill $test 2>/dev/null; rm -rf "$handshake"' EXIT

fail() {
    echo "$1"
    echo "the editor test's output:"
    head -60 "$log"
    exit 1
}

# wait_for_file name [seconds]: at most 60 s unless said otherwise, while the
# test runs.
wait_for_file() {
    for _ in $(seq 1 $((${2:-60} * 5))); do
        [ -e "$handshake/$1" ] && return 0
        kill -0 "$test" 2>/dev/null || return 1
        sleep 0.2
    done
    return 1
}

# focus_until name x y step: the pointer into the window at (x, y) of it (the
# window manager's focus follows the pointer) and the keyboard focus to it,
# again every 5 s while the test has not written the step's file (a request
# can be lost while the window manager is still busy with the window): at
# most ten times.
focus_until() {
    for _ in $(seq 1 10); do
        find_window "$1" || return 1
        xdotool mousemove $((window_x + $2)) $((window_y + $3))
        xdotool windowfocus "$window_id"
        wait_for_file "$4" 5 && return 0
        kill -0 "$test" 2>/dev/null || return 1
    done
    return 1
}

wait_for_window "Meridane keys" 1300 960 || fail "the editor's window is not on the screen"
wait_for_window "Meridane key thief" || fail "the second window is not on the screen"

# Over the editor's top bar, in the gap between NIGHT and NET.
touch "$handshake/ready"
focus_until "Meridane keys" 740 24 focused || fail "the editor never took the keyboard focus"

xdotool keydown a
wait_for_file a-held || fail "the test did not answer while a was held"

xdotool keydown shift
xdotool keydown s
wait_for_file shifted || fail "the test did not answer while shift and s were held"

xdotool keyup s
xdotool keyup shift
xdotool keyup a
wait_for_file released || fail "the test did not answer after the keys were let go"

xdotool key x
xdotool keydown a
wait_for_file x-a-held || fail "the test did not answer while x and a were pressed"

focus_until "Meridane key thief" 80 60 away || fail "the test did not see the focus move to the other window"
xdotool keyup a
wait_for_file mended 120 || fail "the test did not answer after a was let go in the other window"

wait "$test"
rc=$?
[ "$rc" -eq 0 ] || fail "the editor test failed (exit $rc)"
grep -q "\[  PASSED  \] 1 test" "$log" || fail "the editor test did not run its window test"
echo "keys typed into the editor's window played and ended their notes, also one let go in another window"
