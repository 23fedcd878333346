#!/usr/bin/env bash
# Starts the standalone program on a private virtual display with a small
# window manager, checks that it is still running after a while, that it
# opened its log, that its window is on the screen at the editor's size and
# that the editor has drawn into it, and saves a screenshot of the display as
# a PNG. Stops everything it started.
set -u
program=$1
artifacts=$2
mkdir -p "$artifacts"

# The editor's size at the design scale.
editorWidth=1300
editorHeight=960

for tool in xwininfo xwd convert; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool is missing (tools/install-deps.sh installs it)"; exit 1; }
done

home=$(mktemp -d)
log="$artifacts/standalone.log"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    sleep 0.5
    for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done
    rm -rf "$home"
}
trap cleanup EXIT

# A free display number.
display=""
for n in $(seq 91 140); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free display"; exit 1; }

Xvfb "$display" -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done

export DISPLAY=$display
export HOME=$home
export XDG_CONFIG_HOME=$home/.config
export CORVANE_LOG_DIR=$home/log
twm >/dev/null 2>&1 &
pids+=($!)
sleep 0.5

"$program" >"$log" 2>&1 &
app=$!
pids+=($app)

for _ in $(seq 1 8); do
    sleep 1
    if ! kill -0 "$app" 2>/dev/null; then
        wait "$app"; rc=$?
        echo "the standalone program ended early (exit $rc); its output:"
        cat "$log"
        exit 1
    fi
done

fail() {
    echo "$1"
    echo "the program's output:"
    grep -v BadAtom "$log" | head -40
    exit 1
}

# The screenshot first, so that a person can look at what went wrong too.
shot="$artifacts/standalone.png"
rm -f "$shot"
xwd -root -silent -display "$display" > "$home/screen.xwd" || fail "no screenshot could be taken"
convert "$home/screen.xwd" "$shot" || fail "the screenshot could not be converted to PNG"

# The program's top-level window: the largest viewable window named after it.
best=""
bestArea=0
for id in $(xwininfo -root -tree -display "$display" | awk '/"Meridane":/ { print $1 }'); do
    info=$(xwininfo -id "$id" -display "$display") || continue
    echo "$info" | grep -q "Map State: IsViewable" || continue
    w=$(echo "$info" | awk '/^ *Width:/ { print $2 }')
    h=$(echo "$info" | awk '/^ *Height:/ { print $2 }')
    if [ $((w * h)) -gt "$bestArea" ]; then
        best=$id
        bestArea=$((w * h))
        x=$(echo "$info" | awk '/Absolute upper-left X:/ { print $4 }')
        y=$(echo "$info" | awk '/Absolute upper-left Y:/ { print $4 }')
        width=$w
        height=$h
    fi
done

[ -n "$best" ] || fail "no window of the program is on the screen"
echo "window $best: ${width}x${height} at $x,$y"
[ "$width" -ge "$editorWidth" ] && [ "$height" -ge "$editorHeight" ] \
    || fail "the window (${width}x${height}) is smaller than the editor (${editorWidth}x${editorHeight})"

# The editor fills the window below its title bar. A window nothing has drawn
# into is one flat colour; the editor's ground alone has its grain.
editorTop=$((y + height - editorHeight))
colours=$(convert "$shot" -crop "${width}x${editorHeight}+${x}+${editorTop}" +repage -format "%k" info:) \
    || fail "the screenshot could not be read"
echo "the editor's area shows $colours colours"
[ "$colours" -ge 4 ] || fail "the editor's area is one flat colour: nothing was drawn"

grep -q "^Meridane 1.0.0 on " "$home/log/meridane.log" 2>/dev/null \
    || fail "the standalone program kept no log with its welcome line in CORVANE_LOG_DIR"

echo "the standalone program stayed up for 8 s, opened its log and drew its window; screenshot: $shot"
exit 0
