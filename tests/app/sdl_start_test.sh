#!/usr/bin/env bash
# The real intro's command line and failed starts, as a user meets them: --help and --version
# end with 0, a bad option with 2 and a pointer to --help; without a display, and with a display
# but no audio device, it says in one line what it could not do and why, and ends with 1; with
# --mute it needs no audio device.
# Usage: sdl_start_test.sh INTRO WORKDIR
set -uo pipefail

intro=$1
work=$2
source "$(dirname "$0")/x11_support.sh"
require_tools Xvfb xdotool xwd convert
rm -rf "$work"
mkdir -p "$work"

# Runs the intro with the given arguments; sets `status`, and `out` and `said` (its lines that
# begin with "intro", leaving out what the libraries below it print).
run() {
    timeout 20 "$intro" "$@" >"$work/out.txt" 2>"$work/err.txt"
    status=$?
    out=$(cat "$work/out.txt")
    said=$(grep '^intro' "$work/err.txt")
}

run --help
[ "$status" = 0 ] && [[ "$out" == "Usage: intro [OPTION]..."* ]] || fail "--help: exit $status, '$out'"
run --version
[ "$status" = 0 ] && [[ "$out" =~ ^intro\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version: exit $status, '$out'"
run --fullscreen
[ "$status" = 2 ] && [ "$said" = "intro: unknown option '--fullscreen'" ] &&
    grep -qx "Try 'intro --help' for more." "$work/err.txt" || fail "--fullscreen: exit $status, '$(cat "$work/err.txt")'"

# No display: the X server's name is unset (and no Wayland one is there).
DISPLAY= WAYLAND_DISPLAY= SDL_AUDIODRIVER=dummy run
[ "$status" = 1 ] && [[ "$said" == "intro: cannot open the window: "?* ]] && [ "$(wc -l <<<"$said")" = 1 ] ||
    fail "without a display: exit $status, '$said'"

# A display, but the audio driver asked for does not exist.
server=""
start_server 640x480x24
DISPLAY=$display SDL_AUDIODRIVER=no-such-driver run
[ "$status" = 1 ] && [[ "$said" == "intro: cannot start the sound: "?* ]] && [ "$(wc -l <<<"$said")" = 1 ] ||
    fail "without an audio device: exit $status, '$said'"
# --mute needs none: it shows its picture and ends by Escape, and --verbose says at the end how
# many blocks of sound were late.
DISPLAY=$display SDL_AUDIODRIVER=no-such-driver "$intro" --mute --verbose 2>"$work/err.txt" &
muted=$!
if wait_for_picture "$display" "$work/muted.png"; then
    DISPLAY=$display xdotool key Escape
else
    fail "--mute without an audio device showed no picture"
    kill "$muted"
fi
wait "$muted"
status=$?
said=$(grep '^intro' "$work/err.txt")
[ "$status" = 0 ] && grep -qx 'intro: the song is playing' <<<"$said" &&
    grep -qE '^intro: [0-9]+ blocks of sound were played late$' <<<"$said" ||
    fail "--mute without an audio device: exit $status, '$said'"
stop_server

[ "$failures" = 0 ] || exit 1
echo "help, version and a bad option end with 0, 0 and 2; without a display or an audio device: '$said' and exit 1"
