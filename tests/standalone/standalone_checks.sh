# Shell functions for the standalone program's window tests on the display
# run_on_display.sh made; sourced, not run, after screen_checks.sh. The
# script sets program (the program to start) and log (where its output
# goes) first.
command -v xdotool >/dev/null 2>&1 || { echo "xdotool is missing (tools/install-deps.sh installs it)"; exit 1; }

# fail reason: says why the test failed, with the end of the program's
# output, and ends the test.
fail() {
    echo "$1"
    echo "the program's output:"
    grep -v BadAtom "$log" | tail -40
    exit 1
}

# The program's settings file, where it keeps its devices, its state and its
# window's place.
settings_file="$HOME/.config/Meridane.settings"

# saved_place: the window's place the settings file keeps, in saved_x and
# saved_y; fails when it keeps none.
saved_place() {
    [ -e "$settings_file" ] || return 1
    saved_x=$(sed -n 's/.*name="windowX" val="\(-\{0,1\}[0-9]*\)".*/\1/p' "$settings_file" | head -1)
    saved_y=$(sed -n 's/.*name="windowY" val="\(-\{0,1\}[0-9]*\)".*/\1/p' "$settings_file" | head -1)
    [ -n "$saved_x" ] && [ -n "$saved_y" ]
}

# save_place x y: a settings file that keeps only this place for the window,
# as an earlier run would have left it.
save_place() {
    mkdir -p "$(dirname "$settings_file")"
    cat >"$settings_file" <<EOF
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="windowX" val="$1"/>
  <VALUE name="windowY" val="$2"/>
</PROPERTIES>
EOF
}

# stop_program: ends the program when it still runs (a few seconds to end
# by itself, then it is killed); the script's exit runs it.
app=""
stop_program() {
    [ -n "$app" ] || return 0
    kill "$app" 2>/dev/null
    for _ in $(seq 1 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$app" 2>/dev/null
    app=""
}
trap stop_program EXIT

# start_program: starts the program, its output appended to the log.
start_program() {
    "$program" >>"$log" 2>&1 &
    app=$!
}

# program_running: fails (and tells how the program ended) once it has ended.
program_running() {
    kill -0 "$app" 2>/dev/null && return 0
    wait "$app"
    echo "the program ended (exit $?)"
    return 1
}

# wait_for_place x y [seconds]: waits, for at most the seconds given (default
# 60), until the program's window is framed and still at x,y (the window
# manager puts a window first where it puts its frame; the program then
# moves it where it belongs). Sets what find_window sets; on failure prints
# where it is.
wait_for_place() {
    local deadline=$((SECONDS + ${3:-60})) report
    last_place=""
    while :; do
        program_running || return 1
        if look_at_window "Meridane" && [ "$window_x" -eq "$1" ] && [ "$window_y" -eq "$2" ]; then
            return 0
        fi
        report=$settle_report
        [ -n "$last_place" ] && report="the window is at $window_x,$window_y (its frame at $frame_x,$frame_y), not at $1,$2"
        [ "$SECONDS" -lt "$deadline" ] || break
        sleep 0.2
    done
    echo "$report"
    return 1
}

# open_program shot.png: starts the program and waits until its window is
# where the settings file says it was when the program last ended (when it
# says so) and shows the editor's canvas; the screenshot goes to shot.png.
# Sets what wait_for_canvas sets.
open_program() {
    start_program
    if saved_place; then
        wait_for_place "$saved_x" "$saved_y" \
            || fail "the window did not open where it was when the program last ended ($saved_x,$saved_y)"
    fi
    wait_for_canvas "Meridane" "$1" || fail "the window never showed the editor's canvas"
}

# close_program: a click on the close button at the right end of the
# program's own title bar (press_close_button); the program ends by itself
# (it saves its state and its window's place on the way) within a minute,
# with status 0.
close_program() {
    local report
    report=$(press_close_button "Meridane") || fail "$report"
    wait_for_exit "$app" || fail "closing the window did not end the program as it should"
    app=""
}
