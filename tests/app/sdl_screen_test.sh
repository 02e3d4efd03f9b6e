#!/usr/bin/env bash
# The real intro on SDL2 in virtual X servers of desktop sizes, by screenshot: full screen at
# 1024 x 768 and 1920 x 1080, once without a window manager and once under openbox, the whole
# picture must show at the largest size that fits with its aspect kept, centred within two
# pixels, black outside it, and its static upper part (the background above the star band) close
# to intro-capture's first frame scaled the same way; Escape must end it with exit code 0. With
# --window under openbox it must come up as a 640 x 480 window and, resized, fit its picture into
# the window the same way.
# Usage: sdl_screen_test.sh INTRO INTRO_CAPTURE WORKDIR
set -uo pipefail

intro=$1
capture=$2
work=$3
source "$(dirname "$0")/x11_support.sh"
require_tools Xvfb openbox xprop xwininfo xdotool xwd convert compare awk
rm -rf "$work"
mkdir -p "$work"
"$capture" "$work/headless" --frames 1 >/dev/null || { echo "FAIL: intro-capture"; exit 1; }
reference=$work/headless/frame_00001.png

server=""
wm_pid=""
intro_pid=""

# Starts openbox and waits until it manages the screen.
start_window_manager() {
    DISPLAY=$display openbox --sm-disable >/dev/null 2>&1 &
    wm_pid=$!
    for attempt in $(seq 100); do
        DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.1
    done
    fail "openbox did not take the screen"
}

start_intro() {
    DISPLAY=$display SDL_AUDIODRIVER=dummy "$intro" "$@" 2>>"$work/intro.log" &
    intro_pid=$!
}

# Presses Escape and expects the intro to end with exit code 0 within 10 s.
end_intro() {
    DISPLAY=$display xdotool key Escape
    wait_for_exit "$intro_pid" 10
    if [ "$status" = running ]; then
        fail "$1: the intro did not end after Escape"
    elif [ "$status" != 0 ]; then
        fail "$1: the intro ended with exit code $status after Escape"
    fi
}

stop_all() {
    [ -z "$wm_pid" ] || { kill "$wm_pid" 2>/dev/null; wait "$wm_pid" 2>/dev/null; }
    wm_pid=""
    stop_server
}

# Where the picture belongs in an area of $1 x $2 pixels: the largest 640 x 480 rectangle that
# fits, the aspect kept, centred (as SDL's logical size puts it). Prints "W H X Y".
expected_picture() {
    awk -v w="$1" -v h="$2" 'BEGIN {
        if (w * 480 > h * 640) { ph = h; pw = int(640 * h / 480) } else { pw = w; ph = int(480 * w / 640) }
        print pw, ph, int((w - pw) / 2), int((h - ph) / 2) }'
}

# The bounding box of what is not black in PNG $1, as "W H X Y" (a black frame makes black the
# colour that -trim takes away, whatever the corners hold).
shown_box() {
    convert "$1" -bordercolor black -border 1 -format '%@' info: |
        awk -F'[x+]' '{ print $1, $2, $3 - 1, $4 - 1 }'
}

# True when two "W H X Y" boxes agree within two pixels everywhere.
near() {
    awk -v a="$1" -v b="$2" 'BEGIN {
        split(a, p, " "); split(b, q, " ")
        for (i = 1; i <= 4; ++i) if (p[i] - q[i] > 2 || q[i] - p[i] > 2) exit 1 }'
}

# Checks the screen's area of $2 x $3 at ($4, $5) in screenshot $6 (case $1): the picture where
# it belongs, black around it, its upper part like the reference frame scaled alike.
check_area() {
    local name=$1 width=$2 height=$3 left=$4 top=$5 shot=$6
    local area=$work/$name-area.png
    convert "$shot" -crop "${width}x${height}+${left}+${top}" +repage "$area"
    local wanted shown
    wanted=$(expected_picture "$width" "$height")
    shown=$(shown_box "$area")
    near "$wanted" "$shown" || fail "$name: the picture is at '$shown' (W H X Y), not at '$wanted'"
    read -r pw ph px py <<<"$wanted"
    # Black outside the picture: all of the area but the picture (widened by the two pixels of
    # tolerance) is painted black and nothing may be left.
    local outside
    outside=$(convert "$area" -fill black \
        -draw "rectangle $((px - 2)),$((py - 2)) $((px + pw + 1)),$((py + ph + 1))" \
        -format '%[fx:maxima]' info:)
    [ "$outside" = 0 ] || fail "$name: outside the picture the screen is not black"
    # The background above the star band (rows 0 to 269 of 480) is static.
    local rows=$((270 * ph / 480))
    convert "$reference" -filter point -resize "${pw}x${ph}!" -crop "${pw}x${rows}+0+0" +repage \
        "$work/$name-reference.png"
    convert "$area" -crop "${pw}x${rows}+${px}+${py}" +repage "$work/$name-upper.png"
    local difference
    difference=$(compare -metric RMSE "$work/$name-upper.png" "$work/$name-reference.png" null: 2>&1 |
        sed -n 's/.*(\(.*\)).*/\1/p')
    awk -v d="$difference" 'BEGIN { exit !(d != "" && d < 0.05) }' ||
        fail "$name: the upper part differs from intro-capture's frame scaled alike (RMSE $difference of full scale)"
    echo "$name: picture at $shown (W H X Y), upper part RMSE $difference"
}

# Takes screenshots of the screen's area until the picture stands where it belongs (a window
# manager may take a moment to make the window full screen); leaves the last one in $4.
settle() {
    local width=$1 height=$2 geometry=$3 shot=$4 wanted
    wanted=$(expected_picture "$width" "$height")
    for attempt in $(seq 40); do
        xwd -display "$display" -root -silent | convert xwd:- "png:$shot"
        convert "$shot" -crop "$geometry" +repage "$work/settling.png"
        near "$wanted" "$(shown_box "$work/settling.png")" && return
        sleep 0.25
    done
}

for size in 1024x768 1920x1080; do
    width=${size%x*}
    height=${size#*x}
    for manager in none openbox; do
        name=$size-$manager
        start_server "${size}x24"
        [ "$manager" = none ] || start_window_manager
        start_intro
        wait_for_picture "$display" "$work/$name.png" || fail "$name: the intro showed no picture"
        settle "$width" "$height" "${width}x${height}+0+0" "$work/$name.png"
        check_area "$name" "$width" "$height" 0 0 "$work/$name.png"
        end_intro "$name"
        stop_all
    done
done

# A window under a window manager: 640 x 480 at first, then resized by the user.
name=window
start_server 1024x768x24
start_window_manager
start_intro --window
wait_for_picture "$display" "$work/$name.png" || fail "$name: the intro showed no picture"
window_id=$(DISPLAY=$display xdotool search --sync --onlyvisible --pid "$intro_pid" | head -n 1)
# The window's inside (without the frame the window manager puts round it): "W H X Y".
inside() {
    xwininfo -display "$display" -id "$window_id" |
        awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
             /Width:/ { w = $NF } /Height:/ { h = $NF } END { print w, h, x, y }'
}
read -r ww wh wx wy <<<"$(inside)"
[ "$ww $wh" = "640 480" ] || fail "$name: the window is ${ww}x$wh, not 640x480"
DISPLAY=$display xdotool windowsize --sync "$window_id" 900 400
read -r ww wh wx wy <<<"$(inside)"
[ "$ww $wh" = "900 400" ] || fail "$name: resized to 900x400, the window is ${ww}x$wh"
settle "$ww" "$wh" "${ww}x${wh}+${wx}+${wy}" "$work/$name.png"
check_area "$name-900x400" "$ww" "$wh" "$wx" "$wy" "$work/$name.png"
end_intro "$name"
stop_all

if [ "$failures" != 0 ]; then
    tail -n 20 "$work/intro.log"
    exit 1
fi
echo "the whole picture, centred and scaled to fit, at both sizes with and without a window manager, and in a resized window"
