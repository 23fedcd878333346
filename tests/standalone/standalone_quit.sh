#!/usr/bin/env bash
# How the standalone program quits, on the display run_on_display.sh made:
#   signals: SIGTERM and then Ctrl-C (SIGINT) quit it as its close button
#     does, with status 0 and the instrument's state saved: the orrery view
#     turned off before SIGTERM is off when it opens again, and turned on
#     before SIGINT is on in the state saved then.
#   loops: with an audio device (ALSA's null device, named the default in the
#     home's .asoundrc) a four-bar loop is recorded on the LOOPS page. The
#     close button then asks first, in a box titled "Quit Meridane": Escape
#     stays; SIGTERM asks again and a second SIGTERM saves the loops as a
#     session (session.json and loop-1.wav) and quits. Started again with
#     nothing unsaved, the close button quits at once; with a new loop, the
#     question's d (Discard loops) quits without saving another session.
# Screenshots go to the artifacts folder.
#   standalone_quit.sh program artifacts read_saved_state.py signals|loops
set -u
program=$1
artifacts=$2
reader=$3
mode=$4
mkdir -p "$artifacts"
source "$(dirname "$0")/../support/screen_checks.sh"

log="$artifacts/standalone-quit-$mode.log"
: >"$log"
source "$(dirname "$0")/standalone_checks.sh"
mkdir -p "$HOME/Documents"

shot() { echo "$artifacts/standalone-quit-$mode-$1.png"; }

# open_run name [normal]: starts the program, waits for its window where it was
# when the program last ended (when it was there before) and for its canvas,
# in the orrery view a fresh instrument opens in, or only for its window
# framed at the editor's size when it opens in the normal layout; then the
# pointer rests and the window settles.
open_run() {
    start_program
    if saved_place; then
        wait_for_place "$saved_x" "$saved_y" \
            || fail "the window did not open where it was when the program last ended ($saved_x,$saved_y)"
    fi
    if [ "${2:-}" = normal ]; then
        local deadline=$((SECONDS + 60))
        last_place=""
        until look_at_window "Meridane" && [ "$window_width" -ge 1300 ] && [ "$window_height" -ge 960 ]; do
            program_running || fail "the program ended before its window came up"
            [ "$SECONDS" -lt "$deadline" ] || fail "the window never came up at the editor's size ($settle_report)"
            sleep 0.2
        done
        place_canvas
    else
        wait_for_canvas "Meridane" "$(shot "$1")" || fail "the window never showed the editor's canvas"
    fi
    rest_pointer
    wait_until_steady "$(shot "$1")" "$(canvas_area 8 10 718 130)" || fail "the window never settled"
}

# ended: the program ends by itself with status 0.
ended() {
    wait_for_exit "$app" || fail "it did not quit as asked"
    app=""
}

# question_shows: the box asking about the loops comes up within 30 s.
question_shows() {
    for _ in $(seq 1 150); do
        find_window "Quit Meridane" && return 0
        program_running >/dev/null || fail "the program quit without asking about its loops"
        sleep 0.2
    done
    fail "no box titled \"Quit Meridane\" came up"
}

# answer key: the key typed into the question's box, with the pointer over
# its text and the keyboard focus given to it.
answer() {
    xdotool mousemove $((window_x + window_width / 2)) $((window_y + window_height / 3))
    xdotool windowfocus "$window_id" 2>/dev/null
    xdotool key --window "$window_id" "$1"
}

saved() { python3 "$reader" "$HOME" | grep "^$1=" | head -1 | cut -d= -f2-; }

if [ "$mode" = signals ]; then
    # Opened in the orrery view, whose ORRERY stands in its column.
    open_run start
    click_canvas 59 308
    wait_for_area "$(shot normal)" "$(canvas_area 8 40 718 60)" "$(shot start)" far || fail "ORRERY did not leave the orrery view"
    kill -TERM "$app"
    ended
    [ "$(saved orreryView)" = 0 ] || fail "SIGTERM did not save the state: orreryView is '$(saved orreryView)'"

    # Opened again in the normal layout, whose ORRERY stands below the top bar.
    open_run again normal
    click_canvas 687 54
    wait_for_area "$(shot orrery)" "$(canvas_area 8 40 718 60)" "$(shot again)" far || fail "ORRERY did not bring the orrery view back"
    kill -INT "$app"
    ended
    [ "$(saved orreryView)" = 1 ] || fail "Ctrl-C did not save the state: orreryView is '$(saved orreryView)'"
    echo "SIGTERM and Ctrl-C quit with status 0 and saved the state as the close button does"
    exit 0
fi

# loops: ALSA's null device plays (and paces) the blocks.
printf 'pcm.!default {\n    type null\n}\n' >"$HOME/.asoundrc"
sessions="$HOME/Documents/Meridane/Sessions"

# record_loop name: the LOOPS tab, REC LOOP, and a wait until the loop is
# done: slot 1 no longer EMPTY and REC LOOP back as it was.
record_loop() {
    click_canvas 69 234
    wait_for_area "$(shot "$1-page")" "$(canvas_area 8 74 718 100)" "$(shot "$1")" far || fail "the LOOPS page never showed"
    wait_until_steady "$(shot "$1-page")" "$(canvas_area 8 74 718 100)" || fail "the LOOPS page never settled"
    click_canvas 277 139
    wait_for_area "$(shot "$1-armed")" "$(canvas_area 190 120 176 40)" "$(shot "$1-page")" far 60 || fail "REC LOOP did not arm a loop"
    wait_for_area "$(shot "$1-done")" "$(canvas_area 190 120 176 40)" "$(shot "$1-page")" near 60 || fail "the loop never finished"
    [ "$(differs "$(shot "$1-page")" "$(shot "$1-done")" "$(canvas_area 12 723 176 42)")" -ge 100 ] \
        || fail "slot 1 holds no loop after REC LOOP"
}

open_run first
record_loop first

report=$(press_close_button "Meridane") || fail "$report"
question_shows
take_screenshot "$(shot question)"
answer Escape
for _ in $(seq 1 150); do find_window "Quit Meridane" || break; sleep 0.2; done
find_window "Quit Meridane" && fail "Escape did not close the question"
kill -0 "$app" 2>/dev/null || fail "Stay quit the program"

kill -TERM "$app"
question_shows
kill -TERM "$app"
ended
[ -f "$(find "$sessions" -name session.json | head -1)" ] || fail "the second SIGTERM saved no session"
[ -f "$(find "$sessions" -name loop-1.wav | head -1)" ] || fail "the session saved holds no loop-1.wav"

# Nothing unsaved: the close button quits at once.
open_run second
close_program

# A new loop, discarded.
open_run third
record_loop third
report=$(press_close_button "Meridane") || fail "$report"
question_shows
answer d
ended
[ "$(find "$sessions" -name session.json | wc -l)" -eq 1 ] || fail "Discard loops saved a session"

echo "the close button and SIGTERM asked before the loops went; Escape stayed, a second SIGTERM saved them, d discarded them"
exit 0
