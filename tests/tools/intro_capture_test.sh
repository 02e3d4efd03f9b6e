#!/usr/bin/env bash
# intro-capture: its arguments, its errors, the files it writes and their content, and what it
# leaves behind when a file cannot be written or a stop signal arrives.
# Usage: intro_capture_test.sh INTRO_CAPTURE WORKDIR XMRENDER TRACK_XM
set -uo pipefail

capture=$1
work=$2
xmrender=$3
track=$4
source "$(dirname "$0")/../support/checks.sh"

if ! command -v convert >/dev/null; then
    echo "SKIP: ImageMagick's convert is missing (scripts/install-deps.sh --tests installs it)"
    exit 77
fi
rm -rf "$work"
mkdir -p "$work"

"$capture" --help >"$work/help.txt" || fail "--help exits with $?"
grep -q '^Usage: intro-capture \[OPTION\]... OUTDIR' "$work/help.txt" || fail "--help prints no usage"

# Each bad call: exit status 2, one line on stderr and the pointer to --help.
touch "$work/a_file"
bad_calls=(
    ""
    "$work/out"
    "$work/out --frames"
    "$work/out --frames 0"
    "$work/out --frames 3x"
    "$work/out --frames 3 --every 0"
    "$work/out --frames 3 --colour"
    "$work/out --frames 3 --frames=4"
    "$work/out --frames 3 --format gif"
    "$work/out --frames 3 --format"
    "$work/out $work/other --frames 3"
)
for call in "${bad_calls[@]}"; do
    # shellcheck disable=SC2086
    "$capture" $call 2>"$work/stderr.txt" >/dev/null
    code=$?
    [ "$code" = 2 ] || fail "'$call' exits with $code"
    [ "$(wc -l <"$work/stderr.txt")" = 2 ] || fail "'$call' does not write two lines on stderr"
    [ "$(tail -n 1 "$work/stderr.txt")" = "Try 'intro-capture --help' for more." ] || fail "'$call' does not point to --help"
done
# A folder that cannot be made: one line with the reason.
"$capture" "$work/a_file/out" --frames 3 2>"$work/stderr.txt" >/dev/null
code=$?
[ "$code" = 1 ] || fail "an output folder inside a file exits with $code"
[ "$(wc -l <"$work/stderr.txt")" = 1 ] || fail "an output folder inside a file does not write exactly one line on stderr"
[ ! -e "$work/out" ] || fail "a bad call created the output directory"

"$capture" "$work/run" --frames 5 --every 2 || fail "a good run exits with $?"
listing=$(cd "$work/run" && ls | tr '\n' ' ')
[ "$listing" = "audio.wav frame_00001.png frame_00003.png frame_00005.png trace.tsv " ] ||
    fail "the run wrote: $listing"

expected_trace=$(printf 'frame\tstate\tlogo_x\tscroll_x\n1\t2\t0.000\t640.000\n2\t2\t0.000\t637.000\n3\t2\t0.000\t634.000\n4\t2\t0.000\t631.000\n5\t2\t0.000\t628.000')
[ "$(cat "$work/run/trace.tsv")" = "$expected_trace" ] || fail "unexpected trace: $(cat "$work/run/trace.tsv")"

format=$(convert "$work/run/frame_00001.png" -format '%w %h %[channels] %z' info:)
[ "$format" = "640 480 srgb 8" ] || fail "frame_00001.png is '$format', not 640 x 480 8-bit RGB"
# Stars of the first frame in the band's black window: the third star (class 2, 0xAD75) and the
# fourth (class 0, 0xFFFF), each moved once; the 565 values widened by bit replication.
pixels=$(convert "$work/run/frame_00001.png" -format '%[pixel:p{600,392}] %[pixel:p{148,369}]' info:)
[ "$pixels" = "srgb(173,174,173) srgb(255,255,255)" ] || fail "star pixels read $pixels"

# PPM pictures, as the builds without libpng write them: the same frames, the same pixel bytes
# after a P6 header.
"$capture" "$work/ppm" --frames 5 --every 2 --format=ppm || fail "a PPM run exits with $?"
listing=$(cd "$work/ppm" && ls | tr '\n' ' ')
[ "$listing" = "audio.wav frame_00001.ppm frame_00003.ppm frame_00005.ppm trace.tsv " ] ||
    fail "the PPM run wrote: $listing"
header_bytes=15
for frame in 00001 00003 00005; do
    cmp -s <(head -c $header_bytes "$work/ppm/frame_$frame.ppm") <(printf 'P6\n640 480\n255\n') ||
        fail "frame_$frame.ppm does not start with a 640 x 480 P6 header"
    [ "$(stat -c %s "$work/ppm/frame_$frame.ppm")" = $((header_bytes + 640 * 480 * 3)) ] ||
        fail "frame_$frame.ppm holds $(stat -c %s "$work/ppm/frame_$frame.ppm") bytes"
    cmp -s <(tail -c +$((header_bytes + 1)) "$work/ppm/frame_$frame.ppm") \
        <(convert "$work/run/frame_$frame.png" -depth 8 rgb:-) ||
        fail "frame_$frame.ppm's pixels differ from frame_$frame.png's"
done
cmp -s "$work/ppm/trace.tsv" "$work/run/trace.tsv" || fail "a PPM run traces other states"

# The sound: 40 frame steps of 26 ms are floor(40 x 26 x 44.1) = 45,864 frames. The ring of 17,680
# frames (401 ms) plays silence until the first mixed block comes round; from there on the device
# plays the blocks in the order the thread filled them from song_play on, which is what xmrender
# renders from the same module.
ring_bytes=$((17680 * 4))
audio_bytes=$((40 * 26 * 44100 / 1000 * 4))
"$capture" "$work/sound1" --frames 40 --every 100 || fail "the sound run exits with $?"
"$capture" "$work/sound2" --frames 40 --every 100 || fail "the second sound run exits with $?"
wav=$work/sound1/audio.wav
header=$(od -An -v -tu2 -j20 -N4 "$wav" | xargs)/$(od -An -v -tu4 -j24 -N8 "$wav" | xargs)/$(
    od -An -v -tu2 -j32 -N4 "$wav" | xargs)/$(od -An -v -tu4 -j40 -N4 "$wav" | xargs)
[ "$header" = "1 2/44100 176400/4 16/$audio_bytes" ] ||
    fail "audio.wav's header reads format, channels/rate, byte rate/align, bits/data size $header"
[ "$(stat -c %s "$wav")" = $((44 + audio_bytes)) ] || fail "audio.wav holds $(stat -c %s "$wav") bytes"
cmp -s "$wav" "$work/sound2/audio.wav" || fail "two runs of the same frames give different sound"
cmp -s -n "$ring_bytes" -i 44:0 "$wav" /dev/zero || fail "the first 401 ms are not silent"
cmp -s -n 17640 -i $((44 + ring_bytes)):0 "$wav" /dev/zero && fail "no sound in the 100 ms after 401 ms"
"$xmrender" "$track" "$work/track.wav" --seconds 1 || fail "xmrender cannot render $track"
cmp -s -n $((audio_bytes - ring_bytes)) -i $((44 + ring_bytes)):44 "$wav" "$work/track.wav" ||
    fail "after the ring's silence the sound is not the song's blocks as xmrender renders them"

# Runs intro-capture with a file size limit of $1 KiB, as a full disk would stop it.
run_limited() {
    local limit=$1
    shift
    (
        trap '' XFSZ
        ulimit -f "$limit"
        exec "$capture" "$@"
    )
}
# What a run left in directory $1, hidden files included, on one line.
left_in() { (cd "$1" && ls -A | tr '\n' ' '); }

# A frame too big for the limit: nothing but the reason is left, no partial PNG or WAV.
mkdir "$work/full1"
run_limited 20 "$work/full1" --frames 3 2>"$work/stderr.txt"
code=$?
[ "$code" = 1 ] || fail "a full disk at the first picture exits with $code"
[ "$(cat "$work/stderr.txt")" = "intro-capture: $work/full1/frame_00001.png: cannot write: File too large" ] ||
    fail "a full disk at the first picture says: $(cat "$work/stderr.txt")"
[ -z "$(left_in "$work/full1")" ] || fail "a full disk at the first picture left: $(left_in "$work/full1")"

# The sound outgrows the limit after the one picture: the complete picture stays, nothing else.
mkdir "$work/full2"
run_limited 150 "$work/full2" --frames 40 --every 100 2>"$work/stderr.txt"
code=$?
[ "$code" = 1 ] || fail "a full disk in the sound exits with $code"
[ "$(cat "$work/stderr.txt")" = "intro-capture: $work/full2/audio.wav: cannot write: File too large" ] ||
    fail "a full disk in the sound says: $(cat "$work/stderr.txt")"
[ "$(left_in "$work/full2")" = "frame_00001.png " ] || fail "a full disk in the sound left: $(left_in "$work/full2")"
cmp -s "$work/full2/frame_00001.png" "$work/sound1/frame_00001.png" || fail "the picture left is not complete"

# A directory that cannot be written to (permissions do not stop the superuser).
mkdir "$work/locked"
chmod 555 "$work/locked"
if [ ! -w "$work/locked" ]; then
    "$capture" "$work/locked" --frames 3 2>"$work/stderr.txt"
    code=$?
    [ "$code" = 1 ] || fail "an unwritable directory exits with $code"
    [ "$(wc -l <"$work/stderr.txt")" = 1 ] && grep -q "^intro-capture: $work/locked/audio.wav: cannot create: Permission denied$" \
        "$work/stderr.txt" || fail "an unwritable directory says: $(cat "$work/stderr.txt")"
    [ -z "$(left_in "$work/locked")" ] || fail "an unwritable directory got: $(left_in "$work/locked")"
fi
chmod 755 "$work/locked"

# A stop signal in the middle of a long run: it ends by that signal and leaves no temporary file,
# no sound and no trace; at most the complete first picture.
for signal in INT TERM; do
    out=$work/stopped_$signal
    mkdir "$out"
    "$capture" "$out" --frames 99999 --every 99999 2>"$work/stderr.txt" &
    pid=$!
    for attempt in $(seq 400); do
        compgen -G "$out/.audio.wav.*" >/dev/null && break
        sleep 0.05
    done
    compgen -G "$out/.audio.wav.*" >/dev/null || fail "SIG$signal: the run never started its sound file"
    kill -s "$signal" "$pid"
    wait "$pid"
    code=$?
    [ "$code" = $((128 + $(kill -l "$signal"))) ] || fail "SIG$signal: the run ended with $code"
    listing=$(left_in "$out")
    [ -z "$listing" ] || [ "$listing" = "frame_00001.png " ] || fail "SIG$signal left: $listing"
done

if [ "$failures" != 0 ]; then exit 1; fi
echo "intro-capture: arguments, errors, files, pixels, sound and interrupted runs as expected"
