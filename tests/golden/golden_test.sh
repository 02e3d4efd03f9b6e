#!/usr/bin/env bash
# The golden table: today's output, pinned. Every module of the installed game packages and the
# intro's own song rendered for 20 s by xmrender (the SHA-256 of the PCM data after the 44-byte
# header), and the pixels of intro-capture's frames 1, 500 and 3000 (the SHA-256 of the 8-bit RGB
# values, not of the PNG bytes). Any difference fails; so does a module that is installed but not
# in the table, or in the table but not installed.
#
# Usage: golden_test.sh [OPTION]... XMRENDER INTRO_CAPTURE TRACK_XM TABLE WORKDIR
#        golden_test.sh --print [OPTION]... XMRENDER INTRO_CAPTURE TRACK_XM WORKDIR   (a new table)
# Options, for the cross builds (scripts/cross.sh):
#   --run PROGRAM   run the tools through PROGRAM (an emulator: qemu-i386, wine64)
#   --ppm           intro-capture writes PPM pictures (a build without libpng)
#   --name NAME     name the build in the messages
set -uo pipefail

print=0
runner=()
pictures=png
name=""
while [ $# -gt 0 ]; do
    case "$1" in
        --print) print=1 ;;
        --run) runner=("$2"); shift ;;
        --ppm) pictures=ppm ;;
        --name) name="$2: "; shift ;;
        *) break ;;
    esac
    shift
done
xmrender=$1
capture=$2
track=$3
if [ "$print" = 1 ]; then
    work=$4
else
    table=$4
    work=$5
fi

if [ "$pictures" = png ] && ! command -v convert >/dev/null; then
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
        if "${runner[@]}" "$xmrender" "$module" "$work/render.wav" --seconds 20 2>"$work/stderr.txt"; then
            sum=$(tail -c +45 "$work/render.wav" | sha256sum | cut -d' ' -f1)
        else
            sum="fails (exit status $?): $(cat "$work/stderr.txt")"
        fi
        printf 'render %s\t%s\n' "$key" "$sum"
    done
    # Frames 1 and 3000, then 500: the numbering is intro-capture's (1, 1+K, 1+2K, ...).
    "${runner[@]}" "$capture" "$work/capture_a" --frames 3000 --every 2999 --format $pictures >/dev/null &&
        "${runner[@]}" "$capture" "$work/capture_b" --frames 500 --every 499 --format $pictures >/dev/null
    for frame in "capture_a/frame_00001" "capture_b/frame_00500" "capture_a/frame_03000"; do
        file=$work/$frame.$pictures
        if [ "$pictures" = ppm ] && [ -f "$file" ]; then
            # The pixels are the file's last 640 x 480 x 3 bytes, after its header.
            sum=$(tail -c $((640 * 480 * 3)) "$file" | sha256sum | cut -d' ' -f1)
        elif [ -f "$file" ]; then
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
grep -v '^#' "$table" | sort >"$work/expected.tsv"
if ! cmp -s "$work/expected.tsv" "$work/actual.tsv"; then
    echo "FAIL: ${name}the output differs from the golden table ($table):"
    # One line per entry that differs, is missing or is new.
    awk -F '\t' -v name="$name" '
        NR == FNR { table[$1] = $2; next }
        { now[$1] = $2 }
        END {
            for (key in table) if (table[key] != ((key in now) ? now[key] : "(none)"))
                printf "  %s%s: table %s, now %s\n", name, key, table[key], (key in now) ? now[key] : "(none)"
            for (key in now) if (!(key in table)) printf "  %s%s: not in the table, now %s\n", name, key, now[key]
        }' "$work/expected.tsv" "$work/actual.tsv" | sort
    exit 1
fi
echo "${name}$(wc -l <"$work/actual.tsv") entries as in the golden table"
