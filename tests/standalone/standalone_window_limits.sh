#!/usr/bin/env bash
# The window keeps inside the screen: on the 1600 x 1200 display
# run_on_display.sh made, the standalone program's window is asked to grow
# to 3000 x 2400 (as a drag of its corner would ask) and stays within the
# display, at the canvas's shape. A screenshot goes to the artifacts folder.
set -u
program=$1
artifacts=$2
mkdir -p "$artifacts"
source "$(dirname "$0")/../support/screen_checks.sh"
command -v xdotool >/dev/null 2>&1 || { echo "xdotool is missing (tools/install-deps.sh installs it)"; exit 1; }

log="$artifacts/standalone-window-limits.log"
"$program" >"$log" 2>&1 &
app=$!
trap 'kill $app 2>/dev/null; sleep 0.5; kill -9 $app 2>/dev/null' EXIT

fail() {
    echo "$1"
    echo "the program's output:"
    grep -v BadAtom "$log" | head -40
    exit 1
}

shot="$artifacts/standalone-window-limits.png"
wait_for_canvas "Meridane" "$shot" || fail "the window never showed the editor's canvas"
client=$(xdotool search --onlyvisible --name '^Meridane$' | head -1)
[ -n "$client" ] || fail "the program's own window is not found"

size() { xwininfo -id "$client" | awk '/^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { print w, h }'; }

xdotool windowsize "$client" 3000 2400
last=""
for _ in $(seq 1 40); do
    sleep 0.5
    now=$(size)
    [ "$now" = "$last" ] && break
    last=$now
done
read -r width height <<<"$(size)"
take_screenshot "$shot"

echo "asked for 3000 x 2400, the window is $width x $height"
[ "$width" -le 1600 ] || fail "the window is wider than the screen"
[ "$height" -le 1200 ] || fail "the window is taller than the screen"
[ "$width" -ge 1300 ] || fail "the window did not grow as far as the screen allows"
exit 0
