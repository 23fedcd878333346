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
command -v xdotool >/dev/null 2>&1 || { echo "xdotool is missing (tools/install-deps.sh installs it)"; exit 1; }

log="$artifacts/standalone-no-audio-$mode.log"
mkdir -p "$HOME/Documents"
"$program" >"$log" 2>&1 &
app=$!
trap '[ -n "$app" ] && { kill $app 2>/dev/null; sleep 0.5; kill -9 $app 2>/dev/null; }' EXIT

fail() {
    echo "$1"
    echo "the program's output:"
    grep -v BadAtom "$log" | tail -40
    exit 1
}

shot() { echo "$artifacts/standalone-no-audio-$mode-$1.png"; }

# area x y w h: a canvas rectangle as a crop of the screen.
area() { echo "$3x$4+$((left + $1))+$((top + $2))"; }

# The pointer over the top bar's gap between NIGHT and NET, where it marks
# nothing, so that no button shows its hover.
rest_pointer() { xdotool mousemove $((left + 740)) $((top + 24)); }

click() {
    xdotool mousemove $((left + $1)) $((top + $2))
    sleep 0.2
    xdotool click 1
    rest_pointer
}

# until_changed name area reference: screenshots every 0.2 s for at most 30 s
# until the area differs from the reference by 100 pixels or more.
until_changed() {
    for _ in $(seq 1 150); do
        rm -f "$(shot "$1")"
        take_screenshot "$(shot "$1")" || continue
        [ "$(differs "$3" "$(shot "$1")" "$2")" -ge 100 ] && return 0
        sleep 0.2
    done
    return 1
}

close_program() {
    close_with_button "Meridane" "$app" || fail "closing the window did not end the program as it should"
    app=""
}

wait_for_canvas "Meridane" "$(shot start)" || fail "the window never showed the editor's canvas"
left=$canvas_left
top=$canvas_top

# The first look, once the pointer rests and the top bar and the page's top
# rows no longer change: two screenshots in a row alike there.
rest_pointer
steady=0
for _ in $(seq 1 75); do
    cp "$(shot start)" "$(shot previous)"
    take_screenshot "$(shot start)" || continue
    if [ "$(differs "$(shot previous)" "$(shot start)" "$(area 8 10 718 130)")" -le 4 ]; then steady=1; break; fi
    sleep 0.2
done
[ "$steady" -eq 1 ] || fail "the window never settled"

if [ "$mode" = controls ]; then
    # The level meter (468, 14, 74, 20 on the canvas) spells its notice in
    # the night theme's accent, which its bars never show at rest.
    accent=$(count_near "$(shot start)" "$(area 470 16 70 16)" d97a58 60)
    [ "$accent" -ge 25 ] || fail "the level meter does not say NO AUDIO ($accent accent pixels)"

    click 575 24                                    # PLAY
    found=0
    for _ in $(seq 1 150); do
        if find_window "No audio device"; then found=1; break; fi
        sleep 0.2
    done
    [ "$found" -eq 1 ] || { take_screenshot "$(shot play)"; fail "PLAY opened no message box titled \"No audio device\""; }
    notice=$window_id
    take_screenshot "$(shot play)"
    moved=$(differs "$(shot start)" "$(shot play)" "$(area 550 13 50 22)")
    [ "$moved" -le 20 ] || fail "PLAY changed ($moved pixels) though nothing can play"

    xdotool windowfocus "$notice" 2>/dev/null
    xdotool key --window "$notice" Return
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
click 69 234
until_changed loops "$(area 8 74 718 100)" "$(shot start)" || fail "the LOOPS page never showed"
take_screenshot "$(shot loops)"
click 100 139                                       # REC TAKE
# Pressed, REC TAKE shows the take on the page: PLAY reads PLAY TAKE.
until_changed pressed "$(area 545 120 176 40)" "$(shot loops)" || fail "REC TAKE did nothing at all"
take_screenshot "$(shot pressed)"
started=$(differs "$(shot loops)" "$(shot pressed)" "$(area 14 120 174 40)")
[ "$started" -le 20 ] || fail "REC TAKE changed ($started pixels): a take started that nothing can record"
close_program

left_over=$(find "$HOME" -name '*.wav' | head -5)
[ -z "$left_over" ] || fail "the home holds a WAV file no sound reached: $left_over"
echo "REC TAKE started nothing and no WAV file was left"
exit 0
