#!/usr/bin/env bash
# intro-capture: its arguments, its errors, the files it writes and their content.
# Usage: intro_capture_test.sh INTRO_CAPTURE WORKDIR
set -uo pipefail

capture=$1
work=$2
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

if ! command -v convert >/dev/null; then
    echo "SKIP: ImageMagick's convert is missing (scripts/install-deps.sh installs it)"
    exit 77
fi
rm -rf "$work"
mkdir -p "$work"

"$capture" --help >"$work/help.txt" || fail "--help exits with $?"
grep -q '^usage: intro-capture OUTDIR --frames N' "$work/help.txt" || fail "--help prints no usage"

# Each bad call: a non-zero exit and exactly one line on stderr.
touch "$work/a_file"
bad_calls=(
    ""
    "$work/out"
    "$work/out --frames"
    "$work/out --frames 0"
    "$work/out --frames 3x"
    "$work/out --frames 3 --every 0"
    "$work/out --frames 3 --colour"
    "$work/out $work/other --frames 3"
    "$work/a_file/out --frames 3"
)
for call in "${bad_calls[@]}"; do
    # shellcheck disable=SC2086
    "$capture" $call 2>"$work/stderr.txt" >/dev/null
    code=$?
    [ "$code" != 0 ] || fail "'$call' exits with 0"
    [ "$(wc -l <"$work/stderr.txt")" = 1 ] || fail "'$call' does not write exactly one line on stderr"
done
[ ! -e "$work/out" ] || fail "a bad call created the output directory"

"$capture" "$work/run" --frames 5 --every 2 || fail "a good run exits with $?"
listing=$(cd "$work/run" && ls | tr '\n' ' ')
[ "$listing" = "frame_00001.png frame_00003.png frame_00005.png trace.tsv " ] ||
    fail "the run wrote: $listing"

expected_trace=$(printf 'frame\tstate\tlogo_x\tscroll_x\n1\t2\t0.000\t640.000\n2\t2\t0.000\t637.000\n3\t2\t0.000\t634.000\n4\t2\t0.000\t631.000\n5\t2\t0.000\t628.000')
[ "$(cat "$work/run/trace.tsv")" = "$expected_trace" ] || fail "unexpected trace: $(cat "$work/run/trace.tsv")"

format=$(convert "$work/run/frame_00001.png" -format '%w %h %[channels] %z' info:)
[ "$format" = "640 480 srgb 8" ] || fail "frame_00001.png is '$format', not 640 x 480 8-bit RGB"
# Stars of the first frame in the band's black window: the third star (class 2, 0xAD75) and the
# fourth (class 0, 0xFFFF), each moved once; the 565 values widened by bit replication.
pixels=$(convert "$work/run/frame_00001.png" -format '%[pixel:p{600,392}] %[pixel:p{148,369}]' info:)
[ "$pixels" = "srgb(173,174,173) srgb(255,255,255)" ] || fail "star pixels read $pixels"

if [ "$failures" != 0 ]; then exit 1; fi
echo "intro-capture: arguments, errors, files and pixels as expected"
