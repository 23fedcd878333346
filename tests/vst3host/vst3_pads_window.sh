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

wait_for_window "Meridane VST3 pads" 1300 960 || fail "the host's window with the editor is not on the screen"
[ "$window_width" -eq 1300 ] && [ "$window_height" -eq 960 ] \
    || fail "the window (${window_width}x${window_height}) is not the editor's size (1300x960)"
touch "$handshake/ready"
wait_for_file "$handshake/armed" || fail "the host test did not answer"

# Where the host test says its editor lies on the screen; the window's own
# place when it said nothing.
read -r view_x view_y view_w view_h view_showing _ < "$handshake/armed" 2>/dev/null
[ -n "${view_x:-}" ] && [ -n "${view_y:-}" ] || { view_x=$window_x; view_y=$window_y; view_w=1300; view_h=960; view_showing=?; }
echo "window at $window_x,$window_y; the editor at $view_x,$view_y (${view_w}x${view_h}, showing: $view_showing)"

# The pads lie along the canvas's bottom at (8, 892, 718, 60): seven of
# 102.6. The kick pad's face, its neighbour's, and a point on the kick pad's
# first quarter from the top, near its centre.
kick="80x30+$((view_x + 8 + 11))+$((view_y + 892 + 8))"
rim="80x30+$((view_x + 8 + 113))+$((view_y + 892 + 8))"
x=$((view_x + 8 + 51))
y=$((view_y + 892 + 15))

shot="$artifacts/vst3-pads-window.png"
# What the screen shows where the kick pad is, and where the pointer is.
describe() {
    echo "the kick pad's area, its commonest colours:"
    convert "$shot" -crop "$kick" +repage -format %c histogram:info:- 2>/dev/null | sort -rn | head -4
    echo "the pointer: $(xdotool getmouselocation 2>&1)"
}

# The plug-in's view joins the host's window a moment after the window
# shows (the window is black until then), and a press before that reaches
# only the host: wait for the pads to show, at most 30 s.
shown=0
for _ in $(seq 1 100); do
    rm -f "$shot"
    if take_screenshot "$shot"; then
        black=$(count_near "$shot" "$kick" 000000 3)
        [ "$black" -lt 200 ] && { shown=1; break; }
    fi
    sleep 0.3
done
[ -e "$shot" ] || fail "no screenshot could be taken"
[ "$shown" -eq 1 ] || { describe; fail "the plug-in's view never showed the pads in the host's window"; }

# A held pad's face in the night theme: the raised ground under the accent's
# glow (#362B34), inside the pad's inner frame. Hold the pad until it lights
# up (at most about 5 s: a busy machine may take a while to paint); when it
# does not, let go and strike again.
lit=0
presses=0
while [ "$presses" -lt 6 ] && [ "$lit" -lt 1200 ]; do
    presses=$((presses + 1))
    xdotool mousemove "$x" "$y" || echo "xdotool could not move the pointer"
    sleep 0.3
    xdotool mousedown 1 || echo "xdotool could not press the button"
    for _ in $(seq 1 16); do
        sleep 0.2
        rm -f "$shot"
        take_screenshot "$shot" || continue
        lit=$(count_near "$shot" "$kick" 362b34 6)
        [ "$lit" -ge 1200 ] && break
    done
    xdotool mouseup 1
    [ "$lit" -ge 1200 ] || sleep 0.5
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
