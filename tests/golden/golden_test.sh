#!/usr/bin/env bash
# The golden table: today's output, pinned. Every module of the installed game packages and the
# intro's own song rendered for 20 s by xmrender (the SHA-256 of the PCM data after the 44-byte
# header), and the pixels of intro-capture's frames 1, 500 and 3000 (the SHA-256 of the 8-bit RGB
# values, not of the PNG bytes). Any difference fails; so does a module that is installed but not
# in the table, or in the table but not installed.
#
# Usage: golden_test.sh XMRENDER INTRO_CAPTURE TRACK_XM TABLE WORKDIR
#        golden_test.sh --print XMRENDER INTRO_CAPTURE TRACK_XM WORKDIR   (writes a new table)
set -uo pipefail

print=0
if [ "${1:-}" = --print ]; then
    print=1
    shift
fi
xmrender=$1
capture=$2
track=$3
if [ "$print" = 1 ]; then
    work=$4
else
    table=$4
    work=$5
fi

if ! command -v convert >/dev/null; then
    echo "SKIP: ImageMagick's convert is missing (scripts/install-deps.sh --tests installs it)"
    exit 77
fi
rm -rf "$work"
mkdir -p "$work"

source "$(dirname "$0")/../support/installed_modules.sh"
mapfile -t modules < <(echo "$track"; installed_modules)

# One line per entry: KEY <tab> SHA-256.
{
    for module in "${modules[@]}"; do
        key=${module#/usr/share/games/}
        [ "$module" = "$track" ] && key=resources/track.xm
        if "$xmrender" "$module" "$work/render.wav" --seconds 20 2>"$work/stderr.txt"; then
            sum=$(tail -c +45 "$work/render.wav" | sha256sum | cut -d' ' -f1)
        else
            sum="fails: $(cat "$work/stderr.txt")"
        fi
        printf 'render %s\t%s\n' "$key" "$sum"
    done
    # Frames 1 and 3000, then 500: the numbering is intro-capture's (1, 1+K, 1+2K, ...).
    "$capture" "$work/capture_a" --frames 3000 --every 2999 >/dev/null &&
        "$capture" "$work/capture_b" --frames 500 --every 499 >/dev/null
    for frame in "capture_a/frame_00001" "capture_b/frame_00500" "capture_a/frame_03000"; do
        file=$work/$frame.png
        if [ -f "$file" ]; then
            sum=$(convert "$file" -depth 8 rgb:- | sha256sum | cut -d' ' -f1)
        else
            sum="missing"
        fi
        printf 'frame %s\t%s\n' "${frame#*/}" "$sum"
    done
} | sort >"$work/actual.tsv"

if [ "$print" = 1 ]; then
    cat "$work/actual.tsv"
    exit 0
fi
if ! diff <(grep -v '^#' "$table" | sort) "$work/actual.tsv" >"$work/diff.txt"; then
    echo "FAIL: the output differs from the golden table ($table); < table, > now:"
    cat "$work/diff.txt"
    exit 1
fi
echo "$(wc -l <"$work/actual.tsv") entries as in the golden table"
