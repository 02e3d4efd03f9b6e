#!/usr/bin/env bash
# Times whole-module renders to 16-bit 44,100 Hz WAV files by xmrender, xmp and openmpt123 (both
# with linear interpolation), in one run, and prints each one's CPU time (user + system, best of
# the runs) and the ratios. The modules are copied to a temporary folder first and every player
# writes its WAV there (openmpt123 writes next to its input), so all pay for writing the file.
#
#   scripts/side_by_side.sh [--runs N] BUILD [MODULE.xm ...]
#
# BUILD is a build folder holding tools/xmrender/xmrender and bench/busy-module (a Release build
# for fair figures). Without modules it times the default set: five game modules of 4 to 16
# channels and the 32-channel module that busy-module writes. Exit status 77 (skipped) when xmp
# or openmpt123 is not installed.
set -euo pipefail

usage_error() {
  echo "side_by_side: $1" >&2
  echo "usage: scripts/side_by_side.sh [--runs N] BUILD [MODULE.xm ...]; --help for more" >&2
  exit 2
}
runs=5
case ${1:-} in
  --help)
    sed -n '2,12s/^# \{0,1\}//p' "$0"
    exit 0 ;;
  --runs)
    [[ ${2:-} =~ ^[1-9][0-9]*$ ]] || usage_error "--runs needs a whole number above 0"
    runs=$2
    shift 2 ;;
esac
[ $# -ge 1 ] || usage_error "no build folder given"
[ -d "$1" ] || usage_error "$1: not a folder"
build=$(cd "$1" && pwd)
shift
for player in xmp openmpt123; do
  if ! command -v "$player" >/dev/null; then
    echo "side_by_side: $player is not installed (scripts/install-deps.sh installs it); skipped" >&2
    exit 77
  fi
done
xmrender=$build/tools/xmrender/xmrender
[ -x "$xmrender" ] || { echo "side_by_side: $xmrender: not built" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
modules=()
if [ $# -eq 0 ]; then
  for module in /usr/share/games/pekka-kana-2/data/music/intro.xm /usr/share/games/heroes/mod/heroes01.xm \
                /usr/share/games/heroes/mod/heroes07.xm /usr/share/games/pekka-kana-2/data/music/hiscore.xm \
                /usr/share/games/pekka-kana-2/data/music/bigboss.xm; do
    [ -f "$module" ] || { echo "side_by_side: $module: missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
    cp "$module" "$work/"
  done
  [ -x "$build/bench/busy-module" ] || { echo "side_by_side: $build/bench/busy-module: not built" >&2; exit 1; }
  "$build/bench/busy-module" "$work/busy32.xm"
else
  for module in "$@"; do cp "$module" "$work/"; done
fi
for module in "$work"/*.xm; do modules+=("$(basename "$module")"); done

cd "$work"
render() {
  case $1 in
    xmrender) "$xmrender" "$2" "$2.xmrender.wav" ;;
    xmp) xmp -q -o "$2.xmp.wav" -f 44100 -i linear "$2" ;;
    # writes $2.wav
    openmpt123) openmpt123 --quiet --force --render --samplerate 44100 --no-float --filter 2 --dither 0 "$2" ;;
  esac
}

# CPU seconds (user + system) of one render.
cpu_time() {
  local TIMEFORMAT='%3U %3S' times
  if ! times=$( { time render "$1" "$2" >/dev/null 2>&1; } 2>&1 ); then
    echo "side_by_side: $1 failed on $2" >&2
    exit 1
  fi
  awk '{ printf "%.3f\n", $1 + $2 }' <<<"$times"
}

declare -A best
players=(xmrender xmp openmpt123)
# Rounds interleave the players, so that a busy moment of the shared machine hits all of them.
for ((run = 0; run < runs; ++run)); do
  for module in "${modules[@]}"; do
    for player in "${players[@]}"; do
      seconds=$(cpu_time "$player" "$module")
      key=$module/$player
      if [ -z "${best[$key]:-}" ] || awk -v a="$seconds" -v b="${best[$key]}" 'BEGIN { exit !(a < b) }'; then
        best[$key]=$seconds
      fi
    done
  done
done

wav_seconds() { awk -v bytes="$(stat -c %s "$1")" 'BEGIN { printf "%.1f", (bytes - 44) / 4 / 44100 }'; }

printf '%-22s %4s  %-17s %-17s %-17s %8s %11s\n' module ch "xmrender s (len)" "xmp s (len)" \
  "openmpt123 s (len)" "xmp/ours" "openmpt/ours"
for module in "${modules[@]}"; do
  channels=$(od -An -tu2 -j68 -N2 "$module" | tr -d ' ')
  ours=${best[$module/xmrender]}
  printf '%-22s %4s  %-17s %-17s %-17s %8s %11s\n' "$module" "$channels" \
    "$ours ($(wav_seconds "$module.xmrender.wav") s)" \
    "${best[$module/xmp]} ($(wav_seconds "$module.xmp.wav") s)" \
    "${best[$module/openmpt123]} ($(wav_seconds "$module.wav") s)" \
    "$(awk -v a="${best[$module/xmp]}" -v b="$ours" 'BEGIN { printf "%.2f", a / b }')" \
    "$(awk -v a="${best[$module/openmpt123]}" -v b="$ours" 'BEGIN { printf "%.2f", a / b }')"
done
