# Shell functions for tests that look at a program's window on a virtual
# display (see run_on_display.sh); sourced, not run. They need xwd, xwininfo
# and ImageMagick's convert.

for tool in xwininfo xwd convert; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool is missing (tools/install-deps.sh installs it)"; exit 1; }
done

# take_screenshot out.png: the whole display as a PNG.
take_screenshot() {
    local xwdFile
    xwdFile=$(mktemp --suffix=.xwd)
    xwd -root -silent > "$xwdFile" && convert "$xwdFile" "$1"
    local rc=$?
    rm -f "$xwdFile"
    return $rc
}

# find_window name: the largest viewable window of that name; sets
# window_id, window_x, window_y, window_width and window_height, or fails.
find_window() {
    local best="" bestArea=0 id info w h
    for id in $(xwininfo -root -tree | awk -v name="\"$1\":" 'index($0, name) { print $1 }'); do
        info=$(xwininfo -id "$id") || continue
        echo "$info" | grep -q "Map State: IsViewable" || continue
        w=$(echo "$info" | awk '/^ *Width:/ { print $2 }')
        h=$(echo "$info" | awk '/^ *Height:/ { print $2 }')
        if [ $((w * h)) -gt "$bestArea" ]; then
            best=$id
            bestArea=$((w * h))
            window_x=$(echo "$info" | awk '/Absolute upper-left X:/ { print $4 }')
            window_y=$(echo "$info" | awk '/Absolute upper-left Y:/ { print $4 }')
            window_width=$w
            window_height=$h
        fi
    done
    window_id=$best
    [ -n "$best" ]
}

# wait_for_window name [width height]: find_window, tried every 0.2 s for at
# most 30 s (a program or a host loading a bundle takes a moment to show its
# window, longer on a busy machine), until the window has the size when one
# is given.
wait_for_window() {
    for _ in $(seq 1 150); do
        if find_window "$1"; then
            [ $# -lt 3 ] && return 0
            [ "$window_width" -eq "$2" ] && [ "$window_height" -eq "$3" ] && return 0
        fi
        sleep 0.2
    done
    [ $# -lt 3 ] && return 1
    find_window "$1"
}

# wait_for_canvas name shot.png [seconds]: a screenshot into shot.png every
# 0.4 s, for at most the seconds given (default 60: a sanitized program on a
# busy machine takes long to load, size its window and paint), until the
# largest window of that name is at least the editor's design size (1300x960)
# and shows the design canvas at the foot of its frame (a frame as wide on the
# left, the right and the bottom, the title bar above). Sets what find_window
# sets, plus canvas_left and canvas_top; on failure prints the last reason.
wait_for_canvas() {
    local name=$1 image=$2 deadline=$((SECONDS + ${3:-60})) border report="no screenshot could be taken"
    while :; do
        rm -f "$image"
        if ! take_screenshot "$image"; then
            report="no screenshot could be taken"
        elif ! find_window "$name"; then
            report="no window named $name is on the screen"
        elif [ "$window_width" -lt 1300 ] || [ "$window_height" -lt 960 ]; then
            report="the window (${window_width}x${window_height}) is smaller than the editor (1300x960)"
        else
            place_canvas
            report=$(check_canvas "$image" "$canvas_left" "$canvas_top") && { echo "$report"; return 0; }
        fi
        [ "$SECONDS" -lt "$deadline" ] || break
        sleep 0.4
    done
    echo "$report"
    return 1
}

# place_canvas: canvas_left and canvas_top for the window find_window found,
# holding the design canvas at scale 1 at the foot of its frame (a frame as
# wide on the left, the right and the bottom, the title bar above).
place_canvas() {
    local border=$(((window_width - 1300) / 2))
    canvas_left=$((window_x + border))
    canvas_top=$((window_y + window_height - 960 - border))
}

# count_near image.png WxH+X+Y RRGGBB tolerance: how many pixels of the area
# lie within the tolerance of the colour in every channel.
count_near() {
    convert "$1" -crop "$2" +repage txt:- | awk -v target="$3" -v tol="$4" '
        function hex(s) { return index("0123456789abcdef", tolower(s)) - 1 }
        function byte(s, i) { return hex(substr(s, i, 1)) * 16 + hex(substr(s, i + 1, 1)) }
        function far(a, b) { return a - b > tol || b - a > tol }
        BEGIN { tr = byte(target, 1); tg = byte(target, 3); tb = byte(target, 5); n = 0 }
        /^[0-9]/ {
            if (match($0, /#[0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f]/)) {
                c = substr($0, RSTART + 1, 6)
                if (! far(byte(c, 1), tr) && ! far(byte(c, 3), tg) && ! far(byte(c, 5), tb)) n++
            }
        }
        END { print n }'
}

# check_canvas image.png left top: the editor's design canvas drawn at scale 1
# with its top-left corner at (left, top), in the night theme on the SYNTH
# page in the orrery view a fresh instrument opens in: the plate's ground in
# the top bar's gap between NIGHT and NET, the CONSTELLATION group's frame in
# ink down its left side, and the accent bar under the SYNTH tab at the head
# of the tab column. Prints what it found; fails with a reason.
check_canvas() {
    local image=$1 left=$2 top=$3 ground ink accent
    ground=$(count_near "$image" "70x20+$((left + 708))+$((top + 14))" 0e1220 24)
    ink=$(count_near "$image" "3x200+$((left + 63))+$((top + 400))" e6dcc4 60)
    accent=$(count_near "$image" "60x3+$((left + 30))+$((top + 87))" d97a58 40)
    echo "canvas at $left,$top: $ground of 1400 ground pixels, $ink ink pixels on the CONSTELLATION frame, $accent accent pixels under SYNTH"
    [ "$ground" -ge 1330 ] || { echo "the top bar does not show the plate's ground"; return 1; }
    [ "$ink" -ge 150 ] || { echo "the CONSTELLATION group's frame is not where the canvas puts it"; return 1; }
    [ "$accent" -ge 40 ] || { echo "the SYNTH tab is not marked where the canvas puts it"; return 1; }
}

# differs a.png b.png area: how many pixels of the area (WxH+X+Y) differ
# between the two pictures by more than 8 %.
differs() {
    local a b
    a=$(mktemp --suffix=.png)
    b=$(mktemp --suffix=.png)
    convert "$1" -crop "$3" +repage "$a" && convert "$2" -crop "$3" +repage "$b" \
        && compare -metric AE -fuzz 8% "$a" "$b" null: 2>&1 | awk '{ print int($1) }'
    rm -f "$a" "$b"
}

# press_close_button name: a click on the close button at the right end of
# the title bar of the window of that name. Fails when there is no window.
press_close_button() {
    find_window "$1" || { echo "the window $1 is gone before it was closed"; return 1; }
    xdotool mousemove $((window_x + window_width - 22)) $((window_y + 19))
    sleep 0.2
    xdotool click 1
}

# wait_for_exit pid [status]: a wait of at most 30 s for the program (a child
# of this shell, so not to be called in a subshell) to end by itself. Fails,
# saying why, unless it ended with the status (0 when none is given).
wait_for_exit() {
    for _ in $(seq 1 150); do
        kill -0 "$1" 2>/dev/null || break
        sleep 0.2
    done
    kill -0 "$1" 2>/dev/null && { echo "the program did not end"; return 1; }
    wait "$1"
    local rc=$?
    [ "$rc" -eq "${2:-0}" ] || { echo "the program ended with status $rc"; return 1; }
}

# close_with_button name pid: press_close_button, then wait_for_exit.
close_with_button() {
    press_close_button "$1" && wait_for_exit "$2"
}

# wait_until_steady shot.png area [seconds]: screenshots into shot.png every
# 0.2 s, for at most the seconds given (default 15), until two in a row are
# alike in the area (4 pixels or fewer apart): the window has settled there
# (a hover, a page just shown). Fails when it never settles.
wait_until_steady() {
    local deadline=$((SECONDS + ${3:-15})) previous
    previous=$(mktemp --suffix=.png)
    take_screenshot "$1" || true
    while :; do
        cp "$1" "$previous" 2>/dev/null
        sleep 0.2
        if take_screenshot "$1" && [ "$(differs "$previous" "$1" "$2")" -le 4 ]; then
            rm -f "$previous"
            return 0
        fi
        [ "$SECONDS" -lt "$deadline" ] || break
    done
    rm -f "$previous"
    return 1
}

# The canvas that wait_for_canvas or place_canvas found, in design
# coordinates:
#   canvas_area x y w h: the rectangle as a crop of the screen (WxH+X+Y);
#   rest_pointer: the pointer over the top bar's gap between NIGHT and NET,
#     where it marks nothing, so that no button shows its hover;
#   click_canvas x y: a click there, the pointer then put to rest.
canvas_area() { echo "$3x$4+$((canvas_left + $1))+$((canvas_top + $2))"; }
rest_pointer() { xdotool mousemove $((canvas_left + 740)) $((canvas_top + 24)); }
click_canvas() {
    xdotool mousemove $((canvas_left + $1)) $((canvas_top + $2))
    sleep 0.2
    xdotool click 1
    rest_pointer
}

# wait_for_area shot.png area reference.png far|near [seconds]: screenshots
# into shot.png every 0.2 s, for at most the seconds given (default 30),
# until the area differs from the reference by 100 pixels or more (far: it
# changed) or by 20 or fewer (near: it is back as it was).
wait_for_area() {
    local deadline=$((SECONDS + ${5:-30})) d
    while :; do
        rm -f "$1"
        if take_screenshot "$1"; then
            d=$(differs "$3" "$1" "$2")
            [ "$4" = far ] && [ "$d" -ge 100 ] && return 0
            [ "$4" = near ] && [ "$d" -le 20 ] && return 0
        fi
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}
