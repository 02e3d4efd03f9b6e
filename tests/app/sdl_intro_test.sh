#!/usr/bin/env bash
# Runs the real intro on the SDL2 backend in a virtual X server, its sound going to SDL's disk
# audio driver: the picture it shows must match what the headless run presents (the background
# outside the star band, stars in the band); the sound must be the song (silent for the ring's
# 401 ms, then the song's blocks as xmrender renders them, never clipping for long); and
# Escape must end it promptly with exit code 0.
# Usage: sdl_intro_test.sh INTRO INTRO_CAPTURE WORKDIR XMRENDER TRACK_XM
set -euo pipefail

intro=$1
capture=$2
work=$3
xmrender=$4
track=$5

source "$(dirname "$0")/x11_support.sh"
require_tools xvfb-run xdotool xwd convert compare od awk cmp

rm -rf "$work"
mkdir -p "$work"
"$capture" "$work/headless" --frames 1

# Inside the X server: start the intro, wait for its picture, take it, let the song play for two
# seconds after the ring's silence, press Escape and time the exit. Writes the exit code and the
# milliseconds from Escape to exit into result.txt.
cat >"$work/inside.sh" <<'INSIDE'
set -u
intro=$1
work=$2
tests=$3
source "$tests/x11_support.sh"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw" "$intro" 2>"$work/intro.log" &
pid=$!
# A screen still black after the wait fails the comparison with the headless frame.
wait_for_picture "$DISPLAY" "$work/screen.png"
wanted=$(((17680 + 2 * 44100) * 4))
for attempt in $(seq 300); do
    if [ "$(stat -c %s "$work/audio.raw" 2>/dev/null || echo 0)" -ge "$wanted" ]; then break; fi
    sleep 0.1
done
xdotool key Escape
escape_ms=$(date +%s%3N)
wait_for_exit "$pid" 20
echo "$status $(($(date +%s%3N) - escape_ms))" >"$work/result.txt"
INSIDE
xvfb-run -a -s '-screen 0 640x480x16' bash "$work/inside.sh" "$intro" "$work" "$(dirname "$0")"

read -r code elapsed_ms <"$work/result.txt"
# A sanitizer build checks for leaks as it exits, which takes about a second more.
prompt_ms=2000
if ldd "$intro" | grep -q 'lib[a-z]*san'; then prompt_ms=10000; fi
status=0
if [ "$code" != 0 ]; then
    echo "FAIL: the intro ended with '$code' after Escape (expected exit code 0)"
    tail -n 20 "$work/intro.log"
    status=1
elif [ "$elapsed_ms" -gt "$prompt_ms" ]; then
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
# The sound, 16-bit stereo at 44,100 Hz. The thread fills a block once the device has left it, so
# nothing is heard before the ring (17,680 frames) has come round; from the first block mixed
# after song_play on (block 0, or a later one when loading the song took longer than a block) the
# device plays the song's blocks in order. SDL may write silence of its own before it first asks
# for sound, so the song is found by its first sound, not by block boundaries.
ring_frames=17680
raw=$work/audio.raw
# The index of the first sample that is not zero in the first 10 s of file $1 after $2 bytes.
first_sound() {
    od -An -v -td2 -w2 -j "$2" -N $((10 * 44100 * 4)) "$1" |
        awk '$1 != 0 && !found { print NR - 1; found = 1 }'
}
raw_bytes=$(stat -c %s "$raw" 2>/dev/null || echo 0)
if [ "$raw_bytes" -lt $(((ring_frames + 2 * 44100) * 4)) ]; then
    echo "FAIL: the intro played only $raw_bytes bytes of sound"
    status=1
else
    # First sample that is not zero, and the longest run of one channel's samples at full scale.
    read -r first longest_clip < <(od -An -v -td2 -w2 "$raw" | awk '
        BEGIN { first = -1; longest = 0 }
        { if ($1 != 0 && first < 0) first = NR - 1
          channel = NR % 2
          if ($1 >= 32767 || $1 <= -32768) { if (++run[channel] > longest) longest = run[channel] }
          else run[channel] = 0 }
        END { print first, longest }')
    if [ "$first" -lt 0 ]; then
        echo "FAIL: the sound is silent"
        status=1
    elif [ "$first" -lt $((2 * ring_frames)) ]; then
        echo "FAIL: sound at sample $first, before the ring's first round of silence ended"
        status=1
    else
        "$xmrender" "$track" "$work/track.wav" --seconds 60
        song_start=$(((first - $(first_sound "$work/track.wav" 44)) * 2))
        # A machine loaded by other work can make the real-time thread late for a block now and
        # then, and the device then plays that block's previous round once: a few late blocks
        # are tolerated, a different sound is not.
        compared=$((raw_bytes - song_start))
        differing=$({ cmp -l -n "$compared" -i "$song_start:44" "$raw" "$work/track.wav" 2>/dev/null || true; } | wc -l)
        if [ $((differing * 20)) -gt "$compared" ]; then
            echo "FAIL: from byte $song_start on, $differing of $compared bytes differ from the song as xmrender renders it"
            status=1
        fi
    fi
    if [ "$longest_clip" -gt 4 ]; then
        echo "FAIL: $longest_clip samples in a row at full scale"
        status=1
    fi
fi

echo "exit code $code, $elapsed_ms ms after Escape; star pixels $shown (headless frame 1: $headless);" \
     "$raw_bytes bytes of sound, the song from byte ${song_start:-?}"
exit $status
