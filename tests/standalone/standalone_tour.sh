#!/usr/bin/env bash
# The tour gives everything back when the window closes in the middle of it.
# On the display run_on_display.sh made, the standalone program is started
# three times in one home:
#  1. it opens (in the orrery view a fresh instrument opens in), the first
#     factory preset is chosen with the top bar's ">" (a sound of the user's
#     own, not the default one the tour starts from), and the window is
#     closed with the close button of its title bar: the state it saves is
#     the user's;
#  2. it opens again, the tour is started from its TOUR button and led with
#     NEXT to step 7 (Tokyo, after the clean sound), and the window is closed
#     in the middle of the tour: the state saved holds the same place, masks,
#     parameters and view as the first, not the tour's;
#  3. it opens once more, in the orrery view, with the first place on its
#     place plate; the tour, led to step 7 again and left with Escape, gives
#     back what it changed, the sound included, and the window closed then
#     saves that.
# Screenshots of each go to the artifacts folder.
#   standalone_tour.sh program artifacts read_saved_state.py
set -u
program=$1
artifacts=$2
reader=$3
mkdir -p "$artifacts"
source "$(dirname "$0")/../support/screen_checks.sh"
command -v xdotool >/dev/null 2>&1 || { echo "xdotool is missing (tools/install-deps.sh installs it)"; exit 1; }

log="$artifacts/standalone-tour.log"
: >"$log"
app=""
trap '[ -n "$app" ] && { kill $app 2>/dev/null; sleep 0.5; kill -9 $app 2>/dev/null; }' EXIT

fail() {
    echo "$1"
    echo "the program's output:"
    grep -v BadAtom "$log" | tail -40
    exit 1
}

# open shot.png: starts the program and waits for its canvas.
open_program() {
    "$program" >>"$log" 2>&1 &
    app=$!
    wait_for_canvas "Meridane" "$1" || fail "the window never showed the editor's canvas"
    left=$canvas_left
    top=$canvas_top
    sleep 1
}

# close_program: a click on the close button at the right end of the
# window's title bar; the program ends by itself (it saves its state on the
# way).
close_program() {
    close_with_button "Meridane" "$app" || fail "closing the window did not end the program as it should"
    app=""
}

# click x y: a click on the canvas at design coordinates.
click() {
    xdotool mousemove $((left + $1)) $((top + $2))
    sleep 0.2
    xdotool click 1
    sleep 0.8
}

# The place plate of the orrery's column and of the normal layout's sky page.
orreryPlate() { echo "240x48+$((left + 1046))+$((top + 178))"; }
normalPlate() { echo "187x44+$((left + 1095))+$((top + 171))"; }

# 1. The user's own state: the first preset, chosen with ">".
open_program "$artifacts/standalone-tour-1.png"
click 1078 24
take_screenshot "$artifacts/standalone-tour-1-preset.png"
close_program
python3 "$reader" "$HOME" >"$artifacts/standalone-tour-state-1.txt" || fail "no state was saved as the window closed"

# 2. The tour, left by closing the window at step 7.
open_program "$artifacts/standalone-tour-2.png"
cp "$artifacts/standalone-tour-2.png" "$artifacts/standalone-tour-2-before.png"
click 147 308                      # TOUR, in the orrery's column
take_screenshot "$artifacts/standalone-tour-2-started.png"
for _ in $(seq 1 6); do click 413 850; done   # NEXT, six times: step 7
take_screenshot "$artifacts/standalone-tour-2-step7.png"
moved=$(differs "$artifacts/standalone-tour-2-started.png" "$artifacts/standalone-tour-2-step7.png" "$(normalPlate)")
[ "$moved" -ge 200 ] || fail "the tour did not move the place (the plate changed by $moved pixels)"
close_program
python3 "$reader" "$HOME" >"$artifacts/standalone-tour-state-2.txt" || fail "no state was saved as the window closed during the tour"

# What the tour changes must be saved as the user had it: the place (also
# the saved sky's), both masks, the view and every parameter.
# A mask never set is saved as none and read as all feeds and no locks.
value_of() {
    local found
    found=$(grep "^$2=" "$1" | head -1)
    echo "${found#*=}"
}
for spec in latitude longitude locationName skyFeedMask:31 skyLockMask:0 orreryView; do
    key=${spec%%:*}
    fallback=""
    [ "$key" != "$spec" ] && fallback=${spec#*:}
    first=$(value_of "$artifacts/standalone-tour-state-1.txt" "$key")
    second=$(value_of "$artifacts/standalone-tour-state-2.txt" "$key")
    first=${first:-$fallback}
    second=${second:-$fallback}
    [ "$first" = "$second" ] || fail "$key saved during the tour is '$second'; the user had '$first'"
done
# The saved sky, when one was saved, is of the user's place.
sky=$(value_of "$artifacts/standalone-tour-state-2.txt" sky.locationName)
[ "$sky" = "None" ] || [ "$sky" = "$(value_of "$artifacts/standalone-tour-state-1.txt" locationName)" ] \
    || fail "the sky saved during the tour is of '$sky'"
changed=$(diff <(grep '^param\.' "$artifacts/standalone-tour-state-1.txt") <(grep '^param\.' "$artifacts/standalone-tour-state-2.txt"))
[ -z "$changed" ] || fail "parameters saved during the tour are the tour's: $changed"

# 3. Opened again: the orrery view and the first place. The tour, started
# once more, is left with Escape at step 7; the window closed after that saves
# the place, masks, view and every parameter the user had: the sound the
# tour's clean one replaced, the Sky amount, the reverb mode and Live.
open_program "$artifacts/standalone-tour-3.png"
back=$(differs "$artifacts/standalone-tour-2-before.png" "$artifacts/standalone-tour-3.png" "$(orreryPlate)")
[ "$back" -le 20 ] || fail "opened again, the place plate is not the user's ($back pixels differ)"
click 147 308
for _ in $(seq 1 6); do click 413 850; done
xdotool key Escape
sleep 1
take_screenshot "$artifacts/standalone-tour-3-escaped.png"
close_program
python3 "$reader" "$HOME" >"$artifacts/standalone-tour-state-3.txt" || fail "no state was saved as the window closed"
for spec in latitude longitude locationName skyFeedMask:31 skyLockMask:0 orreryView; do
    key=${spec%%:*}
    fallback=""
    [ "$key" != "$spec" ] && fallback=${spec#*:}
    first=$(value_of "$artifacts/standalone-tour-state-1.txt" "$key")
    third=$(value_of "$artifacts/standalone-tour-state-3.txt" "$key")
    [ "${first:-$fallback}" = "${third:-$fallback}" ] || fail "$key after Escape is '$third'; the user had '$first'"
done
changed=$(diff <(grep '^param\.' "$artifacts/standalone-tour-state-1.txt") <(grep '^param\.' "$artifacts/standalone-tour-state-3.txt"))
[ -z "$changed" ] || fail "parameters after Escape are not the user's: $changed"

echo "closed at step 7 of the tour, the window saved the user's place ($(grep '^locationName=' "$artifacts/standalone-tour-state-2.txt")), masks, view and parameters; the tour had moved the plate by $moved pixels"
exit 0
