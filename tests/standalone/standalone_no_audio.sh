#!/usr/bin/env bash
# The standalone program with no audio device (a virtual display has none),
# on the display run_on_display.sh made, with a documents folder where takes
# could be kept:
#   controls: the top bar's level meter reads NO AUDIO in its accent ink, and
#     PLAY opens a message box titled "No audio device" instead of turning
#     into STOP; the box closes with Return and the window with its close
#     button.
#   take: on the LOOPS page REC TAKE starts no take (the button keeps its
#     look while PLAY turns to the take), and once the window is closed no
#     WAV file is left anywhere in the home.
# Screenshots of each state go to the artifacts folder.
#   standalone_no_audio.sh program artifacts controls|take
set -u
program=$1
artifacts=$2
mode=$3
mkdir -p "$artifacts"
source "$(dirname "$0")/../support/screen_checks.sh"

log="$artifacts/standalone-no-audio-$mode.log"
: >"$log"
source "$(dirname "$0")/standalone_checks.sh"
mkdir -p "$HOME/Documents"

shot() { echo "$artifacts/standalone-no-audio-$mode-$1.png"; }

start_program
wait_for_canvas "Meridane" "$(shot start)" || fail "the window never showed the editor's canvas"

# The first look, once the pointer rests and the top bar and the page's top
# rows no longer change.
rest_pointer
wait_until_steady "$(shot start)" "$(canvas_area 8 10 718 130)" || fail "the window never settled"

if [ "$mode" = controls ]; then
    # The level meter (468, 14, 74, 20 on the canvas) spells its notice in
    # the night theme's accent, which its bars never show at rest.
    accent=$(count_near "$(shot start)" "$(canvas_area 470 16 70 16)" d97a58 60)
    [ "$accent" -ge 25 ] || fail "the level meter does not say NO AUDIO ($accent accent pixels)"

    click_canvas 575 24                                    # PLAY
    found=0
    for _ in $(seq 1 150); do
        if find_window "No audio device"; then found=1; break; fi
        sleep 0.2
    done
    [ "$found" -eq 1 ] || { take_screenshot "$(shot play)"; fail "PLAY opened no message box titled \"No audio device\""; }
    notice=$window_id
    take_screenshot "$(shot play)"
    moved=$(differs "$(shot start)" "$(shot play)" "$(canvas_area 550 13 50 22)")
    [ "$moved" -le 20 ] || fail "PLAY changed ($moved pixels) though nothing can play"

    # Return through the server to the box once it holds the focus: a key
    # sent to the box's window itself closes the box on its press, and its
    # release then goes to a window that is gone.
    timeout 10 xdotool windowfocus --sync "$notice" 2>/dev/null
    xdotool key Return
    for _ in $(seq 1 150); do
        find_window "No audio device" || break
        sleep 0.2
    done
    find_window "No audio device" && fail "the message box did not close with Return"
    close_program
    echo "the meter said NO AUDIO ($accent accent pixels), PLAY told why in a box and stayed PLAY"
    exit 0
fi

# take: the LOOPS tab of the orrery's tab column, then REC TAKE.
click_canvas 69 234
wait_for_area "$(shot loops)" "$(canvas_area 8 74 718 100)" "$(shot start)" far || fail "the LOOPS page never showed"
take_screenshot "$(shot loops)"
click_canvas 100 139                                       # REC TAKE
# Pressed, REC TAKE shows the take on the page: PLAY reads PLAY TAKE.
wait_for_area "$(shot pressed)" "$(canvas_area 545 120 176 40)" "$(shot loops)" far || fail "REC TAKE did nothing at all"
take_screenshot "$(shot pressed)"
started=$(differs "$(shot loops)" "$(shot pressed)" "$(canvas_area 14 120 174 40)")
[ "$started" -le 20 ] || fail "REC TAKE changed ($started pixels): a take started that nothing can record"
close_program

left_over=$(find "$HOME" -name '*.wav' | head -5)
[ -z "$left_over" ] || fail "the home holds a WAV file no sound reached: $left_over"
echo "REC TAKE started nothing and no WAV file was left"
exit 0
