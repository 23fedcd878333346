#!/usr/bin/env bash
# Runs a command on a private virtual display (Xvfb, 1600 x 1200, 24 bits)
# with a small window manager (twm) holding it, DISPLAY set for it, HOME and
# the log folder in a scratch folder of their own, and stops everything
# afterwards. The command's exit status is this script's; it fails with a
# message instead when the display or the window manager does not start, or
# when the window manager ends while the command runs (a window test without
# one would not see the frames and places a desktop gives its windows).
#   run_on_display.sh command [arguments...]
set -u

for tool in Xvfb twm xwininfo python3; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool is missing (tools/install-deps.sh installs it)"; exit 1; }
done

scratch=$(mktemp -d)
pids=()
cleanup() {
    local p _
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    # Each gets a few seconds to end by itself before it is killed.
    for p in "${pids[@]}"; do
        for _ in $(seq 1 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$p" 2>/dev/null
    done
    rm -rf "$scratch"
}
trap cleanup EXIT

# fail_to_start what log: says what did not start and what it printed.
fail_to_start() {
    echo "$1"
    if [ -s "$2" ]; then
        echo "its output:"
        grep -v "font for charset .* is lacking" "$2" | head -20
    fi
    exit 1
}

# wait_until seconds command...: runs the command every 0.1 s until it
# succeeds, for at most the seconds given.
wait_until() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# number_written pid file: whether the process has written a number into
# the file, or has ended (either ends the wait for it).
number_written() {
    kill -0 "$1" 2>/dev/null || return 0
    grep -qs '^[0-9][0-9]*$' "$2"
}

# Xvfb takes a free display number itself and writes it to the descriptor
# given, once it accepts connections. A slow or busy machine may take long
# to start it; a minute is plenty.
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
xvfb=$!
pids+=("$xvfb")
wait_until 60 number_written "$xvfb" "$scratch/display" || fail_to_start "the virtual display (Xvfb) did not say which display it took within 60 s" "$scratch/xvfb.log"
kill -0 "$xvfb" 2>/dev/null || fail_to_start "the virtual display (Xvfb) ended as it started" "$scratch/xvfb.log"
export DISPLAY=":$(head -1 "$scratch/display")"
display_answers() { xwininfo -root >/dev/null 2>&1; }
wait_until 60 display_answers || fail_to_start "the virtual display $DISPLAY (Xvfb) does not answer" "$scratch/xvfb.log"

export HOME=$scratch/home
export XDG_CONFIG_HOME=$HOME/.config
export CORVANE_LOG_DIR=$HOME/log
# What runs here asks the public services for the present sky: its requests go
# through a proxy on a loopback port held bound and never listened on, where
# every connection is refused at once, for as long as the command runs.
python3 "$(dirname "$0")/closed_loopback_port.py" >"$scratch/closed_port" 2>&1 &
holder=$!
pids+=("$holder")
wait_until 60 number_written "$holder" "$scratch/closed_port" || fail_to_start "no loopback port was held for the proxy within 60 s" "$scratch/closed_port"
kill -0 "$holder" 2>/dev/null || fail_to_start "the loopback port for the proxy could not be held" "$scratch/closed_port"
proxy=http://127.0.0.1:$(head -1 "$scratch/closed_port")
export http_proxy=$proxy https_proxy=$proxy all_proxy=$proxy
export no_proxy=127.0.0.1,localhost
mkdir -p "$HOME"

# The window manager holds the screen once it has asked for the root
# window's substructure redirection (from then on it frames every window
# that is mapped); the X server reports that some client wants those events.
start_wm() {
    twm >"$scratch/twm.log" 2>&1 &
    wm=$!
    pids+=("$wm")
}
start_wm
wm_holds_the_screen() {
    if ! kill -0 "$wm" 2>/dev/null; then
        # Now and then twm cannot reach a display that has just answered
        # (seen while other virtual displays started on the machine at the
        # same moment) and ends at once: it is started again.
        grep -q "unable to open display" "$scratch/twm.log" || return 0
        start_wm
        return 1
    fi
    xwininfo -root -events 2>/dev/null | grep -q SubstructureRedirect
}
wait_until 60 wm_holds_the_screen || fail_to_start "the window manager (twm) did not take the screen $DISPLAY within 60 s" "$scratch/twm.log"
kill -0 "$wm" 2>/dev/null || fail_to_start "the window manager (twm) ended as it started" "$scratch/twm.log"

"$@" &
command=$!
pids+=("$command")
# Whichever ends first: the command, or the window manager under it.
wait -n "$command" "$wm"
if ! kill -0 "$wm" 2>/dev/null; then
    wait "$wm"
    wmStatus=$?
    echo "the window manager (twm) ended while the test ran (status $wmStatus); the test's windows were not framed from then on"
    grep -v "font for charset .* is lacking" "$scratch/twm.log" | head -20
    wait "$command"
    exit 1
fi
wait "$command"
