#!/usr/bin/env bash
# The real intro on SDL2 in a virtual X server that this script owns, ended from outside:
#   - SIGTERM and SIGINT close the window as the system would: a clean shut-down, exit code 0;
#   - with the X server stopped (the intro blocked in a call to it), SIGTERM still ends the
#     program, by that signal, within the few seconds of grace it gives itself;
#   - with the X server gone, the program ends at once without aborting.
# Usage: sdl_stop_test.sh INTRO WORKDIR
set -uo pipefail

intro=$1
work=$2
source "$(dirname "$0")/x11_support.sh"
require_tools Xvfb xwd convert
rm -rf "$work"
mkdir -p "$work"

server=""
intro_pid=""
# Starts the intro and waits for its first picture.
start_intro() {
    DISPLAY=$display SDL_AUDIODRIVER=dummy "$intro" 2>>"$work/intro.log" &
    intro_pid=$!
    wait_for_picture "$display" "$work/screen.png" || fail "the intro showed no picture"
}

for signal in TERM INT; do
    start_server 640x480x16
    start_intro
    kill -s "$signal" "$intro_pid"
    wait_for_exit "$intro_pid" 10
    [ "$status" = 0 ] || fail "SIG$signal to a running intro: '$status', not a clean exit with code 0"
    stop_server
done

start_server 640x480x16
start_intro
kill -STOP "$server"
sleep 1
kill -TERM "$intro_pid"
wait_for_exit "$intro_pid" 10
[ "$status" = 143 ] || fail "SIGTERM with the X server stopped: '$status', not ended by SIGTERM"
stop_server

start_server 640x480x16
start_intro
stop_server
wait_for_exit "$intro_pid" 10
[ "$status" = 1 ] || fail "the X server gone: '$status', not the exit code 1 of a lost connection"

if [ "$failures" != 0 ]; then
    tail -n 20 "$work/intro.log"
    exit 1
fi
echo "SIGTERM and SIGINT end the intro cleanly; it ends with a stopped or a lost X server too"
