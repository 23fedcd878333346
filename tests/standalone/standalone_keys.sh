#!/usr/bin/env bash
# Starts the standalone program on the display run_on_display.sh made, gives
# its window the keyboard focus and holds "a" with xdotool: the on-screen
# keyboard, which shows the notes the instrument is playing, marks C3 (note
# 48, the lowest key of the computer keyboard's default octave) while the
# key is down and lets it go when the key comes up; its neighbour D3 stays
# as it was. Then the same after each of three dialogs has shown and closed,
# with no click into the window between, whether the pointer was over the
# dialog as it closed or beside it on the window. Screenshots of each state
# go to the artifacts folder.
set -u
program=$1
artifacts=$2
mkdir -p "$artifacts"
source "$(dirname "$0")/../support/screen_checks.sh"

log="$artifacts/standalone-keys.log"
: >"$log"
source "$(dirname "$0")/standalone_checks.sh"
trap 'xdotool keyup a >/dev/null 2>&1; stop_program' EXIT

base="$artifacts/standalone-keys-before.png"
shot="$artifacts/standalone-keys.png"
start_program
wait_for_canvas "Meridane" "$base" || fail "the window never showed the editor's canvas"
left=$canvas_left
top=$canvas_top

# A fresh instrument opens in the orrery view, whose keyboard spans the
# canvas at (8, 886, 1284, 66): 50 white keys from note 24. The lower halves
# of the white keys C3 (the 15th) and D3 (the 16th), clear of the black keys.
keyWidth=$(awk 'BEGIN { print 1284 / 50 }')
keyArea() { awk -v k="$keyWidth" -v n="$1" -v l="$left" -v t="$top" \
    'BEGIN { printf "14x8+%d+%d", l + 8 + n * k + (k - 14) / 2, t + 886 + 50 }'; }
c3=$(keyArea 14)
d3=$(keyArea 15)

# until_key state: screenshots every 0.2 s for at most 30 s until C3 differs
# from its first look ("down") or matches it again ("up").
until_key() {
    local deadline=$((SECONDS + 30))
    while [ "$SECONDS" -lt "$deadline" ]; do
        rm -f "$shot"
        if take_screenshot "$shot"; then
            changed=$(differs "$base" "$shot" "$c3")
            if [ "$1" = down ] && [ "$changed" -ge 90 ]; then return 0; fi
            if [ "$1" = up ] && [ "$changed" -le 4 ]; then return 0; fi
        fi
        program_running >/dev/null || return 1
        sleep 0.2
    done
    return 1
}

# The pointer over the top bar's gap between NIGHT and NET, where it marks
# nothing; the keyboard focus to the window. The first look is taken once
# the canvas has settled: two screenshots in a row alike on the keyboard, for
# at most a minute.
xdotool mousemove $((left + 740)) $((top + 24))
xdotool windowfocus "$window_id"
settled=0
for _ in $(seq 1 150); do
    sleep 0.3
    take_screenshot "$shot" || continue
    if [ "$(differs "$base" "$shot" "$c3")" -le 4 ] && [ "$(differs "$base" "$shot" "$d3")" -le 4 ]; then settled=1; break; fi
    cp "$shot" "$base"
done
[ "$settled" -eq 1 ] || fail "the on-screen keyboard never stood still before a key was pressed"

# The window manager or the program may still be handing the focus over:
# press again until the key shows.
down=0
for _ in $(seq 1 5); do
    xdotool windowfocus "$window_id"
    xdotool keydown a
    if until_key down; then down=1; break; fi
    xdotool keyup a
done
[ "$down" -eq 1 ] || fail "holding a never marked C3 on the on-screen keyboard"
cp "$shot" "$artifacts/standalone-keys-held.png"
neighbour=$(differs "$base" "$shot" "$d3")
xdotool keyup a
until_key up || fail "C3 stayed marked after a was let go"

echo "a held in the standalone window marked C3 ($changed pixels back to rest after the release; D3 changed by $neighbour)"
[ "$neighbour" -le 4 ] || fail "D3 changed as well, though only a was held"

# After a dialog of the program has shown over the window and closed again,
# keys typed with the pointer over the window play at once, with no click
# into it: the Audio/MIDI Settings of the title bar's Options menu, LOAD
# PATCH and SAVE PATCH, each closed with Escape.
# open_dialog kind title: the click (on Options, then on the menu's first
# item, which a menu takes only once it has been open a moment) until the
# dialog's window is there, at most five times.
open_dialog() {
    for _ in $(seq 1 5); do
        case $1 in
            settings)
                if ! find_window "menu"; then
                    find_window "Meridane" || return 1
                    xdotool mousemove $((window_x + 38)) $((window_y + 14)) click 1
                    for _ in $(seq 1 50); do find_window "menu" && break; sleep 0.2; done
                fi
                find_window "menu" && xdotool mousemove $((window_x + 60)) $((window_y + 12)) click 1 ;;
            load) xdotool mousemove $((left + 1246)) $((top + 24)) click 1 ;;
            save) xdotool mousemove $((left + 1148)) $((top + 24)) click 1 ;;
        esac
        for _ in $(seq 1 15); do find_window "$2" && return 0; sleep 0.2; done
    done
    return 1
}
# Each dialog is closed twice: once with the pointer over the dialog, which
# the window below then has under it, and once with the pointer resting on
# the window beside the dialog all the while, where a window manager whose
# focus follows the pointer sees it enter nothing as the dialog goes (the
# window system's focus, which went with the dialog, then rests nowhere).
for spec in "settings:Audio/MIDI Settings:over" "load:Load Meridane patch:over" "save:Save Meridane patch:over" \
            "settings:Audio/MIDI Settings:beside" "load:Load Meridane patch:beside" "save:Save Meridane patch:beside"; do
    kind=${spec%%:*}
    pointer=${spec##*:}
    dialog=${spec#*:}
    dialog=${dialog%:*}
    open_dialog "$kind" "$dialog" || fail "$dialog never opened"
    wait_for_window "$dialog" || fail "$dialog closed by itself"
    take_screenshot "$artifacts/standalone-keys-dialog-$kind-$pointer.png"
    if [ "$pointer" = over ]; then
        xdotool mousemove $((window_x + window_width / 2)) $((window_y + window_height / 2))
    else
        # A corner of the canvas that the dialog does not cover.
        rest=""
        for corner in "$((left + 10)) $((top + 4))" "$((left + 1290)) $((top + 4))" \
                      "$((left + 10)) $((top + 955))" "$((left + 1290)) $((top + 955))"; do
            set -- $corner
            if [ "$1" -lt "$frame_x" ] || [ "$1" -ge $((frame_x + frame_width)) ] \
                || [ "$2" -lt "$frame_y" ] || [ "$2" -ge $((frame_y + frame_height)) ]; then
                rest=$corner
                break
            fi
        done
        [ -n "$rest" ] || fail "$dialog covers every corner of the window"
        xdotool mousemove $rest
    fi
    xdotool windowfocus "$window_id"
    xdotool key Escape
    for _ in $(seq 1 150); do find_window "$dialog" || break; sleep 0.2; done
    find_window "$dialog" && fail "$dialog did not close on Escape"
    [ "$pointer" = over ] && xdotool mousemove $((left + 740)) $((top + 24))
    xdotool keydown a
    until_key down || fail "after $dialog closed with the pointer $pointer it, holding a never marked C3 (the keys were lost)"
    cp "$shot" "$artifacts/standalone-keys-after-$kind-$pointer.png"
    xdotool keyup a
    until_key up || fail "after $dialog closed, C3 stayed marked after a was let go"
    echo "after $dialog closed with the pointer $pointer it, a held over the window marked C3"
done
exit 0
