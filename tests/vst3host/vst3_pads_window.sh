#!/usr/bin/env bash
# On the display run_on_display.sh made: the host test plays the plug-in in
# Drums mode with its editor in a host's window; meanwhile this script
# presses the mouse on the kick pad, takes screenshots while the pad is held
# until it lights up (its neighbour must not), and lets go. The host test
# checks that the kit sounded a kick, and only after the pad was struck.
# The two take turns through files in a folder of their own (see the host
# test), so that neither relies on how fast the other runs.
set -u
host=$1
artifacts=$2
mkdir -p "$artifacts"
source "$(dirname "$0")/../support/screen_checks.sh"
command -v xdotool >/dev/null 2>&1 || { echo "xdotool is missing (tools/install-deps.sh installs it)"; exit 1; }

handshake=$(mktemp -d)
log="$artifacts/vst3-pads-window.log"
MERIDANE_PADS_HANDSHAKE=$handshake "$host" --gtest_filter=Vst3Host.PadsInItsEditorPlayTheKit >"$log" 2>&1 &
test=$!
trap 'kill $test 2>/dev/null; rm -rf "$handshake"' EXIT

fail() {
    echo "$1"
    echo "the host test's output:"
    head -60 "$log"
    exit 1
}

# wait_for_file path: at most 60 s.
wait_for_file() {
    for _ in $(seq 1 300); do
        [ -e "$1" ] && return 0
        kill -0 "$test" 2>/dev/null || return 1
        sleep 0.2
    done
    return 1
}

wait_for_window "Meridane VST3 pads" 1300 960 || fail "the host's window with the editor is not on the screen framed at the editor's size (1300x960)"
touch "$handshake/ready"
wait_for_file "$handshake/armed" || fail "the host test did not answer"

# The plug-in's view joins the host's window a moment after the window
# shows (the window is black until then), and a press before that reaches
# only the host: wait, for at most a minute, until the X server has the view
# in the host's window, framed where it stays, and the pads show there.
# Every place is the X server's, read in this run.
shot="$artifacts/vst3-pads-window.png"
kick=""
# What the screen shows where the kick pad is, and where the pointer is.
describe() {
    [ -n "$kick" ] && [ -e "$shot" ] || return 0
    echo "the kick pad's area ($kick), its commonest colours:"
    convert "$shot" -crop "$kick" +repage -format %c histogram:info:- 2>/dev/null | sort -rn | head -4
    echo "the pointer: $(xdotool getmouselocation 2>&1)"
}
deadline=$((SECONDS + 60))
shown=0
report="the host's window went away"
last_place=""
while :; do
    kill -0 "$test" 2>/dev/null || fail "the host test ended before the pads showed"
    if ! look_at_window "Meridane VST3 pads" 1300 960; then
        report=$settle_report
    elif ! find_view "$window_id" 1300 960 || [ "$view_id" = "$window_id" ]; then
        report="the host's window holds no view of the editor's size (1300x960) yet"
    else
        # The pads lie along the canvas's bottom at (8, 892, 718, 60): seven
        # of 102.6. The kick pad's face, its neighbour's.
        kick="80x30+$((view_x + 8 + 11))+$((view_y + 892 + 8))"
        rim="80x30+$((view_x + 8 + 113))+$((view_y + 892 + 8))"
        rm -f "$shot"
        if take_screenshot "$shot" && [ "$(count_near "$shot" "$kick" 000000 3)" -lt 200 ]; then
            shown=1
            break
        fi
        report="the kick pad's place in the view (${view_x},${view_y}) is still black"
    fi
    [ "$SECONDS" -lt "$deadline" ] || break
    sleep 0.3
done
[ "$shown" -eq 1 ] || { describe; fail "the plug-in's view never showed the pads in the host's window: $report"; }
echo "window at $window_x,$window_y (its frame at $frame_x,$frame_y); the plug-in's view $view_id at $view_x,$view_y"

# A point on the kick pad's first quarter from the top, near its centre.
x=$((view_x + 8 + 51))
y=$((view_y + 892 + 15))

# A held pad's face in the night theme: the raised ground under the accent's
# glow (#362B34), inside the pad's inner frame. Hold the pad until it lights
# up (at most 5 s a press: a busy machine may take a while to paint); when it
# does not, let go and strike again, for at most 40 s and while the host
# test runs (it waits for "done" longer than that). The first press that
# missed is kept as vst3-pads-window-missed.png.
lit=0
presses=0
missed=""
deadline=$((SECONDS + 40))
while [ "$lit" -lt 1200 ] && [ "$SECONDS" -lt "$deadline" ] && kill -0 "$test" 2>/dev/null; do
    presses=$((presses + 1))
    xdotool mousemove "$x" "$y" mousedown 1 || echo "xdotool could not press the button on the pad"
    pressDeadline=$((SECONDS + 5))
    while [ "$SECONDS" -lt "$pressDeadline" ]; do
        rm -f "$shot"
        take_screenshot "$shot" || continue
        lit=$(count_near "$shot" "$kick" 362b34 6)
        [ "$lit" -ge 1200 ] && break
        sleep 0.2
    done
    xdotool mouseup 1
    if [ "$lit" -lt 1200 ] && [ -z "$missed" ] && [ -e "$shot" ]; then
        missed="$artifacts/vst3-pads-window-missed.png"
        cp "$shot" "$missed"
        echo "press $presses missed the pad: kept as $missed"
        describe
    fi
done
touch "$handshake/done"

[ -e "$shot" ] || fail "no screenshot could be taken"
unlit=$(count_near "$shot" "$rim" 362b34 6)
echo "kick pad: $lit of 2400 pixels lit after $presses press(es); rim pad: $unlit"

wait "$test"
rc=$?
trap 'rm -rf "$handshake"' EXIT
[ "$lit" -ge 1200 ] || { describe; fail "the kick pad does not light up while the pointer holds it (the host test's exit: $rc)"; }
[ "$unlit" -le 50 ] || fail "the rim pad lights up though nothing holds it"
[ "$rc" -eq 0 ] || fail "the host test failed (exit $rc)"
grep -q "\[  PASSED  \] 1 test" "$log" || fail "the host test did not run its pad test"
echo "a pad struck in the VST3 editor's window played the kit's kick; screenshot: $shot"
