# Shell functions for tests that look at a program's window on a virtual
# display (see run_on_display.sh); sourced, not run. They need xwd, xwininfo
# and ImageMagick's convert.
#
# Every place they give is read from the X server when it is asked for:
# where the window manager has framed and put the window in this run, never
# where a program asked for its window to be.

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

# read_window id: where the window lies on the screen now. Sets place_x,
# place_y, place_width and place_height (the window's inside, absolute),
# place_viewable (1 when it is mapped and shown), and frame_x, frame_y,
# frame_width, frame_height: the window manager's frame around it, the
# outermost of its parents below the root, with that frame's border (the
# window itself while no window manager has taken it in; then framed is 0,
# else 1). Fails when the window is gone.
read_window() {
    local info tree parent outer=$1
    info=$(xwininfo -id "$1" 2>/dev/null) || return 1
    place_x=$(echo "$info" | awk '/Absolute upper-left X:/ { print $4 }')
    place_y=$(echo "$info" | awk '/Absolute upper-left Y:/ { print $4 }')
    place_width=$(echo "$info" | awk '/^ *Width:/ { print $2 }')
    place_height=$(echo "$info" | awk '/^ *Height:/ { print $2 }')
    place_viewable=0
    echo "$info" | grep -q "Map State: IsViewable" && place_viewable=1
    framed=0
    while :; do
        tree=$(xwininfo -children -id "$outer" 2>/dev/null) || return 1
        echo "$tree" | grep -q "Parent window id: .*(the root window)" && break
        parent=$(echo "$tree" | awk '/Parent window id:/ { print $4 }')
        [ -n "$parent" ] || break
        outer=$parent
        framed=1
    done
    info=$(xwininfo -id "$outer" 2>/dev/null) || return 1
    # xwininfo's upper-left corner is the outer one, its size the inside's:
    # the frame's own border (drawn by the X server around it) is frame too.
    frame_x=$(echo "$info" | awk '/Absolute upper-left X:/ { print $4 }')
    frame_y=$(echo "$info" | awk '/Absolute upper-left Y:/ { print $4 }')
    frame_width=$(echo "$info" | awk '/Border width:/ { b = $3 } /^ *Width:/ { w = $2 } END { print w + 2 * b }')
    frame_height=$(echo "$info" | awk '/Border width:/ { b = $3 } /^ *Height:/ { h = $2 } END { print h + 2 * b }')
    [ -n "$place_x" ] && [ -n "$frame_x" ]
}

# find_window name: the largest viewable window of that name; sets
# window_id, window_x, window_y, window_width and window_height, and what
# read_window sets for it, or fails.
find_window() {
    local best="" bestArea=0 id
    for id in $(xwininfo -root -tree 2>/dev/null | awk -v name="\"$1\":" 'index($0, name) { print $1 }'); do
        read_window "$id" || continue
        [ "$place_viewable" -eq 1 ] || continue
        if [ $((place_width * place_height)) -gt "$bestArea" ]; then
            best=$id
            bestArea=$((place_width * place_height))
        fi
    done
    [ -n "$best" ] || return 1
    read_window "$best" || return 1
    window_id=$best
    window_x=$place_x
    window_y=$place_y
    window_width=$place_width
    window_height=$place_height
}

# The window's and its frame's place as one word, to tell whether it moved.
window_place_now() { echo "$window_id:${window_x},${window_y},${window_width}x${window_height}/${frame_x},${frame_y},${frame_width}x${frame_height}"; }

# settle_report: why the last look at a window did not count (set by
# look_at_window and the waits below).
settle_report="no look was taken"

# look_at_window name [width height]: find_window, and whether the window
# counts as settled: framed by the window manager, at the size when one is
# given, and where the previous look saw it (pass the previous look's
# window_place_now in last_place; it is updated).
last_place=""
look_at_window() {
    if ! find_window "$1"; then
        settle_report="no window named $1 is on the screen"
        last_place=""
        return 1
    fi
    local now
    now=$(window_place_now)
    if [ "$framed" -ne 1 ]; then
        settle_report="the window named $1 is not framed by the window manager"
    elif [ $# -ge 3 ] && { [ "$window_width" -ne "$2" ] || [ "$window_height" -ne "$3" ]; }; then
        settle_report="the window named $1 is ${window_width}x${window_height}, not $2x$3"
    elif [ "$now" != "$last_place" ]; then
        settle_report="the window named $1 moved (now at ${window_x},${window_y}, its frame at ${frame_x},${frame_y})"
    else
        last_place=$now
        return 0
    fi
    last_place=$now
    return 1
}

# wait_for_window name [width height [seconds]]: waits, for at most the
# seconds given (default 60: a program, or a host loading a bundle, takes a
# moment to show its window, longer on a busy machine), until the window is
# on the screen, framed by the window manager, at the size when one is given,
# and in the same place on two looks in a row. Sets what find_window sets;
# on failure prints why.
wait_for_window() {
    local deadline=$((SECONDS + ${4:-60}))
    last_place=""
    while :; do
        if [ $# -ge 3 ]; then look_at_window "$1" "$2" "$3" && return 0
        else look_at_window "$1" && return 0; fi
        [ "$SECONDS" -lt "$deadline" ] || break
        sleep 0.2
    done
    echo "$settle_report"
    return 1
}

# wait_for_canvas name shot.png [seconds]: a screenshot into shot.png every
# 0.4 s, for at most the seconds given (default 60: a sanitized program on a
# busy machine takes long to load, size its window and paint), until the
# largest window of that name is framed, in the same place before and after
# the screenshot and as on the look before, at least the editor's design
# size (1300x960), and the screenshot shows the design canvas at the foot of
# the window (a border as wide on the left, the right and the bottom, the
# program's title bar above). Sets what find_window sets, plus canvas_left
# and canvas_top; on failure prints the last reason.
wait_for_canvas() {
    local name=$1 image=$2 deadline=$((SECONDS + ${3:-60})) report before
    last_place=""
    while :; do
        if look_at_window "$name"; then
            before=$last_place
            rm -f "$image"
            if ! take_screenshot "$image"; then
                report="no screenshot could be taken"
            elif ! look_at_window "$name" || [ "$last_place" != "$before" ]; then
                report="the window moved while the screenshot was taken ($settle_report)"
            elif [ "$window_width" -lt 1300 ] || [ "$window_height" -lt 960 ]; then
                report="the window (${window_width}x${window_height}) is smaller than the editor (1300x960)"
            else
                place_canvas
                report=$(check_canvas "$image" "$canvas_left" "$canvas_top") && { echo "$report"; return 0; }
            fi
        else
            report=$settle_report
        fi
        [ "$SECONDS" -lt "$deadline" ] || break
        sleep 0.4
    done
    echo "$report"
    return 1
}

# place_canvas: canvas_left and canvas_top for the window find_window found,
# holding the design canvas at scale 1 at the foot of the window (a border
# as wide on the left, the right and the bottom, the program's title bar
# above).
place_canvas() {
    local border=$(((window_width - 1300) / 2))
    canvas_left=$((window_x + border))
    canvas_top=$((window_y + window_height - 960 - border))
}

# window_on_screen: whether the frame find_window found lies inside the
# screen; prints where it reaches out.
window_on_screen() {
    local out="" root screen_width screen_height
    root=$(xwininfo -root)
    screen_width=$(echo "$root" | awk '/^ *Width:/ { print $2 }')
    screen_height=$(echo "$root" | awk '/^ *Height:/ { print $2 }')
    [ "$frame_x" -ge 0 ] || out="$out, its left edge is at $frame_x"
    [ "$frame_y" -ge 0 ] || out="$out, its top edge is at $frame_y"
    [ $((frame_x + frame_width)) -le "$screen_width" ] || out="$out, its right edge is at $((frame_x + frame_width)) of $screen_width"
    [ $((frame_y + frame_height)) -le "$screen_height" ] || out="$out, its bottom edge is at $((frame_y + frame_height)) of $screen_height"
    [ -z "$out" ] && return 0
    echo "the window's frame (${frame_width}x${frame_height} at ${frame_x},${frame_y}) reaches off the screen${out}"
    return 1
}

# find_view id width height: the innermost viewable window inside the
# window with that id (or the window itself) of exactly that size, such as a
# plug-in's view in a host's window; sets view_id, view_x and view_y, or
# fails.
find_view() {
    local id
    view_id=""
    for id in "$1" $(xwininfo -tree -id "$1" 2>/dev/null | awk '/^ +0x[0-9a-f]+ / { print $1 }'); do
        read_window "$id" || continue
        [ "$place_viewable" -eq 1 ] && [ "$place_width" -eq "$2" ] && [ "$place_height" -eq "$3" ] || continue
        view_id=$id
        view_x=$place_x
        view_y=$place_y
    done
    [ -n "$view_id" ]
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

# pixels_apart a.png areaA b.png areaB: how many pixels of the two areas (of
# one size, each in its own picture and place) differ by more than 8 %.
pixels_apart() {
    local a b
    a=$(mktemp --suffix=.png)
    b=$(mktemp --suffix=.png)
    convert "$1" -crop "$2" +repage "$a" && convert "$3" -crop "$4" +repage "$b" \
        && compare -metric AE -fuzz 8% "$a" "$b" null: 2>&1 | awk '{ print int($1) }'
    rm -f "$a" "$b"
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
differs() { pixels_apart "$1" "$3" "$2" "$3"; }

# press_close_button name: a click on the close button at the right end of
# the program's own title bar of the window of that name, once the button
# shows the pointer over it (its dark red fill). The program's title bar
# buttons take clicks only while its window is the active one (a press on an
# inactive window makes it active and is lost now and then); with the focus
# elsewhere, or nowhere once a dialog over it has gone, the window is given
# the keyboard focus, and the pointer comes onto the button anew, until the
# button shows that it would take the click. Fails when there is no window,
# or when the button never does so (within 30 s; the screenshot is kept as
# close-button-missed.png in the folder "artifacts" names, when it is set).
press_close_button() {
    find_window "$1" || { echo "the window $1 is gone before it was closed"; return 1; }
    local x=$((window_x + window_width - 22)) y=$((window_y + 19)) shot deadline=$((SECONDS + 30))
    shot=$(mktemp --suffix=.png)
    until xdotool windowfocus "$window_id" 2>/dev/null; xdotool mousemove $((x - 40)) "$y" mousemove "$x" "$y" && take_screenshot "$shot" \
          && [ "$(count_near "$shot" "16x16+$((x - 8))+$((y - 8))" 9a131d 30)" -ge 150 ]; do
        if [ "$SECONDS" -ge "$deadline" ]; then
            [ -n "${artifacts:-}" ] && cp "$shot" "$artifacts/close-button-missed.png"
            rm -f "$shot"
            echo "the close button of $1 never showed the pointer over it"
            return 1
        fi
        sleep 0.2
    done
    rm -f "$shot"
    xdotool click 1
}

# wait_for_exit pid [status]: a wait of at most a minute for the program (a
# child of this shell, so not to be called in a subshell) to end by itself.
# Fails, saying why, unless it ended with the status (0 when none is given).
wait_for_exit() {
    local deadline=$((SECONDS + 60))
    while kill -0 "$1" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.2; done
    kill -0 "$1" 2>/dev/null && { echo "the program did not end within a minute"; return 1; }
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
    xdotool mousemove $((canvas_left + $1)) $((canvas_top + $2)) click 1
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
