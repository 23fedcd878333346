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

# The pads lie along the canvas's bottom at (8, 892, 718, 60): seven of
# 102.6. The kick pad's first quarter from the top, near its centre.
x=$((window_x + 8 + 51))
y=$((window_y + 892 + 15))

# A held pad's face in the night theme: the raised ground under the accent's
# glow (#362B34), inside the pad's inner frame. The plug-in's view joins the
# host's window a moment after the window shows, and a press before that
# reaches only the host: until the pad lights up, let go and press again.
shot="$artifacts/vst3-pads-window.png"
lit=0
presses=0
while [ "$presses" -lt 10 ] && [ "$lit" -lt 1200 ]; do
    presses=$((presses + 1))
    xdotool mousemove "$x" "$y" mousedown 1
    for _ in $(seq 1 10); do
        sleep 0.2
        rm -f "$shot"
        take_screenshot "$shot" || continue
        lit=$(count_near "$shot" "80x30+$((window_x + 8 + 11))+$((window_y + 892 + 8))" 362b34 6)
        [ "$lit" -ge 1200 ] && break
    done
    xdotool mouseup 1
done
touch "$handshake/done"

[ -e "$shot" ] || fail "no screenshot could be taken"
unlit=$(count_near "$shot" "80x30+$((window_x + 8 + 113))+$((window_y + 892 + 8))" 362b34 6)
echo "kick pad: $lit of 2400 pixels lit after $presses press(es); rim pad: $unlit"
[ "$lit" -ge 1200 ] || fail "the kick pad does not light up while the pointer holds it"
[ "$unlit" -le 50 ] || fail "the rim pad lights up though nothing holds it"

wait "$test"
rc=$?
[ "$rc" -eq 0 ] || fail "the host test failed (exit $rc)"
grep -q "\[  PASSED  \] 1 test" "$log" || fail "the host test did not run its pad test"
echo "a pad struck in the VST3 editor's window played the kit's kick; screenshot: $shot"
