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

log="$artifacts/standalone-tour.log"
: >"$log"
source "$(dirname "$0")/standalone_checks.sh"

# open_run shot.png: opens the program (see standalone_checks.sh); left and top
# are where this run's canvas lies on the screen.
open_run() {
    open_program "$1"
    left=$canvas_left
    top=$canvas_top
}

# The tour's card, and its header line ("tour · step 1 of 16"): the card
# coming or going changes most of its 121 000 pixels (a map's animation
# beneath it a few hundred), a step the few hundred of the header's letters.
card() { echo "452x268+$((left + 14))+$((top + 606))"; }
cardHeader() { echo "424x14+$((left + 28))+$((top + 618))"; }

# until_changed from.png what pixels: screenshots until at least that many
# pixels of the area the function "what" names look different from their
# look in from.png, for at most a minute (the program may be slow to answer
# on a busy machine); the last one is kept as standalone-tour-missed.png when
# they never do.
until_changed() {
    local shot="$artifacts/standalone-tour-missed.png" apart deadline=$((SECONDS + 60))
    while :; do
        take_screenshot "$shot" || fail "no screenshot could be taken"
        apart=$(pixels_apart "$1" "$($2)" "$shot" "$($2)")
        [ "${apart:-0}" -ge "$3" ] && { rm -f "$shot"; return 0; }
        program_running || return 1
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}

# click x y what pixels: a click on the canvas at design coordinates, which
# must change that many pixels of the area "what" names.
click() {
    local before
    before=$(mktemp --suffix=.png)
    take_screenshot "$before" || fail "no screenshot could be taken"
    xdotool mousemove $((left + $1)) $((top + $2)) click 1
    until_changed "$before" "$3" "$4" || { rm -f "$before"; fail "a click at $1,$2 of the canvas changed nothing where it should (see standalone-tour-missed.png)"; }
    rm -f "$before"
}

# The top bar's preset box, which names the preset chosen.
presetBox() { echo "196x24+$((left + 867))+$((top + 12))"; }

# The place plate of the orrery's column and of the normal layout's sky page.
orreryPlate() { echo "240x48+$((left + 1046))+$((top + 178))"; }
normalPlate() { echo "187x44+$((left + 1095))+$((top + 171))"; }

# 1. The user's own state: the first preset, chosen with ">".
open_run "$artifacts/standalone-tour-1.png"
click 1078 24 presetBox 30
take_screenshot "$artifacts/standalone-tour-1-preset.png"
close_program
python3 "$reader" "$HOME" >"$artifacts/standalone-tour-state-1.txt" || fail "no state was saved as the window closed"

# 2. The tour, left by closing the window at step 7.
open_run "$artifacts/standalone-tour-2.png"
cp "$artifacts/standalone-tour-2.png" "$artifacts/standalone-tour-2-before.png"
userPlate=$(orreryPlate)           # where this run shows the user's place
click 147 308 card 20000           # TOUR, in the orrery's column
take_screenshot "$artifacts/standalone-tour-2-started.png"
for _ in $(seq 1 6); do click 413 850 cardHeader 30; done   # NEXT, six times: step 7
take_screenshot "$artifacts/standalone-tour-2-step7.png"
moved=$(pixels_apart "$artifacts/standalone-tour-2-started.png" "$(normalPlate)" "$artifacts/standalone-tour-2-step7.png" "$(normalPlate)")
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
open_run "$artifacts/standalone-tour-3.png"
# Each picture is cropped where its own run showed the plate.
back=$(pixels_apart "$artifacts/standalone-tour-2-before.png" "$userPlate" "$artifacts/standalone-tour-3.png" "$(orreryPlate)")
[ "$back" -le 20 ] || fail "opened again, the place plate is not the user's ($back pixels differ)"
click 147 308 card 20000
for _ in $(seq 1 6); do click 413 850 cardHeader 30; done
take_screenshot "$artifacts/standalone-tour-3-step7.png"
xdotool key Escape
until_changed "$artifacts/standalone-tour-3-step7.png" card 20000 || fail "Escape did not end the tour (see standalone-tour-missed.png)"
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
