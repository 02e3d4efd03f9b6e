#!/usr/bin/env bash
# Runs the real intro on the SDL2 backend in a virtual X server: the picture it shows must match
# what the headless run presents (the background outside the star band, stars in the band), and
# Escape must end it promptly with exit code 0.
# Usage: sdl_intro_test.sh INTRO INTRO_CAPTURE WORKDIR
set -euo pipefail

intro=$1
capture=$2
work=$3

for tool in xvfb-run xdotool xwd convert compare; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is missing (scripts/install-deps.sh installs it)"
        exit 77
    fi
done

rm -rf "$work"
mkdir -p "$work"
"$capture" "$work/headless" --frames 1

# Inside the X server: start the intro, wait for its picture, take it, press Escape and time the
# exit. Writes the exit code and the milliseconds from Escape to exit into result.txt.
cat >"$work/inside.sh" <<'INSIDE'
set -u
intro=$1
work=$2
SDL_AUDIODRIVER=dummy LSAN_OPTIONS="suppressions=$3${LSAN_OPTIONS:+:$LSAN_OPTIONS}" "$intro" 2>"$work/intro.log" &
pid=$!
sleep 1
# A loaded machine may need longer to show the first frame: until then the screen is black.
for attempt in $(seq 20); do
    xwd -root -silent | convert xwd:- "png:$work/screen.png"
    if [ "$(convert "$work/screen.png" -format '%[fx:maxima]' info:)" != 0 ]; then break; fi
    sleep 0.5
done
xdotool key Escape
escape_ms=$(date +%s%3N)
code=timeout
for attempt in $(seq 100); do
    if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid"
        code=$?
        break
    fi
    sleep 0.05
done
echo "$code $(($(date +%s%3N) - escape_ms))" >"$work/result.txt"
if kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    sleep 1
    kill -9 "$pid" 2>/dev/null || true
fi
INSIDE
xvfb-run -a -s '-screen 0 640x480x16' bash "$work/inside.sh" "$intro" "$work" \
    "$(dirname "$0")/sdl_lsan.supp"

read -r code elapsed_ms <"$work/result.txt"
status=0
if [ "$code" != 0 ]; then
    echo "FAIL: the intro ended with '$code' after Escape (expected exit code 0)"
    tail -n 20 "$work/intro.log"
    status=1
elif [ "$elapsed_ms" -gt 2000 ]; then
    echo "FAIL: the intro took $elapsed_ms ms to end after Escape"
    status=1
fi

# Pixels that differ between the two pictures in a region (width x height at row top).
differing() {
    convert "$work/screen.png" -crop "640x$2+0+$1" +repage "$work/a.png"
    convert "$work/headless/frame_00001.png" -crop "640x$2+0+$1" +repage "$work/b.png"
    compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1 || true
}
# Pixels of the four star colours in the band (rows 274 to 443).
star_pixels() {
    convert "$1" -crop 640x170+0+274 +repage txt:- | grep -cE '#FFFFFF|#D6D7D6|#ADAEAD|#848684' || true
}

above=$(differing 0 274)
below=$(differing 444 36)
if [ "$above" != 0 ] || [ "$below" != 0 ]; then
    echo "FAIL: outside the star band the screen differs from the headless frame in $above + $below pixels"
    status=1
fi
shown=$(star_pixels "$work/screen.png")
headless=$(star_pixels "$work/headless/frame_00001.png")
if [ "$headless" -lt 100 ] || [ "$shown" -lt 100 ]; then
    echo "FAIL: too few star pixels in the band: $shown on the screen, $headless headless"
    status=1
fi
echo "exit code $code, $elapsed_ms ms after Escape; star pixels $shown (headless frame 1: $headless)"
exit $status
