# Shared by the tests that run the intro in a virtual X server; sourced, not run.

source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"

# The intro's leak check under the sanitizers leaves out what SDL and the X libraries keep.
export LSAN_OPTIONS="suppressions=$(dirname "${BASH_SOURCE[0]}")/sdl_lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# Takes screenshots of X display $1 into PNG file $2 until one is not all black; fails after
# 20 s. A loaded machine may need that long to show the first frame.
wait_for_picture() {
    for attempt in $(seq 40); do
        sleep 0.5
        xwd -display "$1" -root -silent | convert xwd:- "png:$2"
        [ "$(convert "$2" -format '%[fx:maxima]' info:)" != 0 ] && return 0
    done
    return 1
}

# Starts a virtual X server with one screen of $1 (WIDTHxHEIGHTxDEPTH) that the calling script
# owns, its display number written into $work/display; sets `server` to its process and
# `display` to its name.
start_server() {
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$work/display" 2>/dev/null &
    server=$!
    for attempt in $(seq 100); do
        [ -s "$work/display" ] && break
        sleep 0.05
    done
    display=:$(cat "$work/display")
}

# Stops the server started by start_server, also when it was stopped by SIGSTOP.
stop_server() {
    kill -CONT "$server" 2>/dev/null
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
}

