#!/usr/bin/env bash
# The intro built for Windows, run under wine full screen in a virtual X server of 640 x 480 x 24
# with wine's GDI renderer and a PulseAudio server playing into a null sink:
# - held at frames 1, 500 and 3000, the screen shows what intro-capture presents for that frame,
#   pixel for pixel in RGB565, frame 3000 after the surfaces' memory was taken away two frames
#   before (the flip chain lost to DirectDraw, the offscreen surfaces overwritten): what the
#   intro kept of them was put back;
# - the wave-out position moves on by 44,100 frames a second of the tick count, within 1 %, and
#   the song sounds;
# - Escape ends it with exit code 0; the display mode the intro sees (as any program would) is
#   640 x 480 x 16 while it runs and after it as it was before;
# - without a sound server it says why it cannot start and ends with exit code 1;
# - in a window (--window, on a larger screen) frame 1 fills the window's client area as
#   intro-capture's frame 1, the desktop's mode stays, and Escape ends it with exit code 0;
# - both executables (x86-64, i686) import only Windows' own DLLs;
# - the build's icon.ico shows icon.bmp's pixels, and the resource compiler's script that the
#   build writes keeps a string as it is (quotes, backslashes, line ends, tabs).
# Usage: intro_test.sh BUILD WORKDIR
# BUILD is scripts/windows.sh's build folder: intro.exe, intro-i686.exe, intro-capture.exe,
# display-mode.exe (tests/windows/display_mode.c) and resources/icon.ico.
set -uo pipefail

here=$(dirname "$0")
build=$(realpath "$1")
work=$2
intro=$build/intro.exe
intro_i686=$build/intro-i686.exe
capture=$build/intro-capture.exe
display_mode=$build/display-mode.exe
source "$here/../support/checks.sh"
require_tools Xvfb import convert xdotool pulseaudio parec python3 cmake x86_64-w64-mingw32-objdump \
    i686-w64-mingw32-objdump x86_64-w64-mingw32-windres x86_64-w64-mingw32-gcc

source "$here/../support/wine.sh"
[ -x "$wine" ] && [ -x "$WINESERVER" ] || { echo "SKIP: wine64 is missing"; exit 77; }

rm -rf "$work"
mkdir -p "$work"
work=$(realpath "$work")
held_frames=(1 500 3000)
# After this frame the intro loses its surfaces; the next is not shown, the one after is held.
lost_after=2998
# The sound's rate is measured in at least this many windows of 5 s, of which this many must not
# have been starved.
rate_windows=8
rate_windows_on_rate=3

server=""
pulse=""
intro_pid=""
stop_all() {
    [ -z "$intro_pid" ] || { kill -9 "$intro_pid" 2>/dev/null; wait "$intro_pid" 2>/dev/null; }
    "$WINESERVER" -k 2>/dev/null
    [ -z "$pulse" ] || { kill "$pulse" 2>/dev/null; wait "$pulse" 2>/dev/null; }
    [ -z "$server" ] || { kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; }
}
trap stop_all EXIT

# Waits up to $3 seconds for the line $2 in file $1 (a Windows program's lines end in CR LF);
# false when it did not come, or the intro ended without it.
wait_for_line() {
    for attempt in $(seq $(($3 * 10))); do
        grep -qx -- "$2"$'\r''\?' "$1" 2>/dev/null && return 0
        kill -0 "$intro_pid" 2>/dev/null || { grep -qx -- "$2"$'\r''\?' "$1" 2>/dev/null; return; }
        sleep 0.1
    done
    return 1
}

# Only Windows' own libraries: no C++ runtime, libgcc or threads library beside the program.
check_imports() {
    local objdump=$1 exe=$2 format=$3 dlls
    "$objdump" -p "$exe" >"$work/objdump.txt" 2>&1 || { fail "$exe: objdump cannot read it"; return; }
    grep -q "file format $format" "$work/objdump.txt" || fail "$exe: not $format"
    dlls=$(sed -n 's/^\s*DLL Name: //p' "$work/objdump.txt" | sort -fu | tr '\n' ' ')
    echo "$(basename "$exe") imports: $dlls"
    for dll in $dlls; do
        [[ "${dll,,}" =~ ^(kernel32|user32|gdi32|ddraw|winmm|advapi32|msvcrt|ucrtbase|shell32|ole32|bcrypt|ws2_32|api-ms-win-[a-z0-9-]+)\.dll$ ]] ||
            fail "$exe imports $dll, which is not one of Windows' own libraries"
    done
    for needed in ddraw.dll winmm.dll gdi32.dll; do
        [[ " ${dlls,,} " == *" $needed "* ]] || fail "$exe does not import $needed: not the program over Windows' services"
    done
    "$objdump" -h "$exe" | grep -q '\.rsrc' || fail "$exe has no resources"
}
check_imports x86_64-w64-mingw32-objdump "$intro" pei-x86-64
check_imports i686-w64-mingw32-objdump "$intro_i686" pei-i386

# The virtual screen, a wine prefix of our own set up in full before anything runs in it, wine's
# GDI renderer (its OpenGL one refuses 16-bit modes on a 24-bit screen) and its PulseAudio driver.
# Starts a virtual X server with a screen of $1 (WIDTHxHEIGHTxDEPTH) as DISPLAY.
start_screen() {
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$work/display" 2>/dev/null &
    server=$!
    for attempt in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
    export DISPLAY=:$(cat "$work/display")
}
start_screen 640x480x24
if ! start_wine "$work/prefix"; then
    fail "wine could not set up its prefix"
    exit 1
fi
printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Wine\\Direct3D]\n"renderer"="gdi"\n\n[HKEY_CURRENT_USER\\Software\\Wine\\Drivers]\n"Audio"="pulse"\n' \
    >"$work/settings.reg"
"$wine" regedit /S "$work/settings.reg"

# The icon, and a string through the resource compiler's script, the resource compiler and
# LoadString.
convert "$build/resources/icon.ico" -depth 8 "rgb:$work/icon_ico.rgb" &&
    convert "$here/../../resources/icon.bmp" -depth 8 "rgb:$work/icon_bmp.rgb" &&
    cmp -s "$work/icon_ico.rgb" "$work/icon_bmp.rgb" || fail "icon.ico does not show icon.bmp's pixels"
fixture=$work/strings
mkdir -p "$fixture"
echo "inline constexpr int STRING_TEXT = 7;" >"$fixture/resource_ids.h"
echo "STRING STRING_TEXT text.txt" >"$fixture/resources.rc"
printf '"quoted", \\ doubled \\\\ and \\n\nthen a tab\tand ""' >"$fixture/text.txt"
if cmake -DSCRIPT="$fixture/resources.rc" -DICON=none -DOUTPUT="$fixture/strings.rc" -P "$here/../../resources/windows_rc.cmake" &&
    x86_64-w64-mingw32-windres "$fixture/strings.rc" -O coff -o "$fixture/strings.o" &&
    x86_64-w64-mingw32-gcc -O2 -static -o "$fixture/load-string.exe" "$here/load_string.c" "$fixture/strings.o"; then
    "$wine" "$fixture/load-string.exe" 7 >"$fixture/loaded.txt"
    cmp -s "$fixture/loaded.txt" "$fixture/text.txt" ||
        fail "a string through the resource compiler's script is '$(cat "$fixture/loaded.txt")', not '$(cat "$fixture/text.txt")'"
else
    fail "the resource compiler's script for a string could not be written or compiled"
fi

# A sound server of the test's own, on its own socket, that no client may start again by itself.
mkdir -p "$work/pulse" && chmod 700 "$work/pulse"
export PULSE_SERVER=unix:$work/pulse/socket PULSE_CLIENTCONFIG=$work/pulse/client.conf
echo "autospawn = no" >"$PULSE_CLIENTCONFIG"
HOME=$work/pulse XDG_RUNTIME_DIR=$work/pulse pulseaudio --daemonize=no -n --exit-idle-time=-1 \
    --load="module-null-sink sink_name=null rate=44100 channels=2" \
    --load="module-native-protocol-unix socket=$work/pulse/socket auth-anonymous=1" >"$work/pulse.log" 2>&1 &
pulse=$!
for attempt in $(seq 100); do [ -S "$work/pulse/socket" ] && break; sleep 0.05; done
[ -S "$work/pulse/socket" ] || { cat "$work/pulse.log"; fail "pulseaudio did not start"; exit 1; }

# The reference pictures, numbered as the held frames are (1, 1+K, ...).
"$wine" "$capture" "$work/capture_a" --frames 3000 --every 2999 --format ppm >/dev/null &&
    "$wine" "$capture" "$work/capture_b" --frames 500 --every 499 --format ppm >/dev/null ||
    fail "intro-capture"
reference() {
    case $1 in
        1 | 3000) printf '%s/capture_a/frame_%05d.ppm' "$work" "$1" ;;
        *) printf '%s/capture_b/frame_%05d.ppm' "$work" "$1" ;;
    esac
}

# True when X window $1 (root: the whole screen) shows intro-capture's frame $2 in RGB565, its
# picture kept in $3. The screen may take a moment to show what was presented, so it looks up to
# 10 times in 2 s; a wrong picture never turns right. The differences are in $work/diff.txt.
shows_frame() {
    convert "$(reference "$2")" -depth 8 "rgb:$work/reference.rgb"
    for attempt in $(seq 10); do
        import -window "$1" "$3"
        convert "$3" -depth 8 "rgb:$work/screen.rgb"
        python3 "$here/rgb565_diff.py" 640 480 "$work/screen.rgb" "$work/reference.rgb" >"$work/diff.txt" && return 0
        sleep 0.2
    done
    return 1
}

mode_before=$("$wine" "$display_mode" | tr -d '\r')
echo "display mode before: $mode_before"

hold_list=$(IFS=,; echo "${held_frames[*]}")
"$wine" "$intro" --errors-to-stderr --trace --hold-at="$hold_list" --lose-surfaces-at=$lost_after \
    >"$work/intro.out" 2>"$work/intro.err" &
intro_pid=$!
for frame in "${held_frames[@]}"; do
    # Frames come every 26 ms: time enough for the start-up and a slow, shared machine.
    if ! wait_for_line "$work/intro.out" "held at frame $frame" $((30 + frame / 20)); then
        fail "frame $frame: the intro did not say it holds it"
        break
    fi
    if [ "$frame" -gt "$lost_after" ] && ! grep -q "^lost the surfaces after frame $lost_after" "$work/intro.out"; then
        fail "frame $frame: the intro did not lose its surfaces after frame $lost_after"
    fi
    if shows_frame root "$frame" "$work/frame_$frame.png"; then
        echo "frame $frame: the screen is intro-capture's frame in RGB565"
    else
        fail "frame $frame: the screen is not intro-capture's frame (screen against reference):"
        cat "$work/diff.txt"
    fi
    if [ "$frame" = 500 ]; then
        # 20 s in, the song plays: what reaches the sound server is not silence. (A song that
        # did not load leaves the device playing zeros, the pictures as they are.)
        timeout 3 parec --raw --device=null.monitor --format=s16le --rate=44100 --channels=2 >"$work/sound.raw"
        sounding=$(tr -d '\0' <"$work/sound.raw" | wc -c)
        echo "sound at frame 500: $sounding of $(wc -c <"$work/sound.raw") bytes are not zero"
        [ "$sounding" -gt 20000 ] || fail "the intro sounds silent at frame 500"
    fi
    xdotool key space
done

# The rate of the wave-out position against the tick count, from the trace's lines
# "frame N TICK_MS SOUND_BYTES", in windows of 5 s. A loaded machine starves wine's sound for
# moments (the position then stands still, and the sound starts in the first window), which
# only ever makes a window slower: so no window may be more than 1 % fast, and some must be
# within 1 % of 44,100. A device opened at another rate or counting other units fails either.
tr -d '\r' <"$work/intro.out" | awk -v window=5000 '
    $1 == "frame" {
        if (!started) { last_tick = $3; last_bytes = $4; started = 1 }
        if ($3 - last_tick >= window) {
            printf "%.1f\n", ($4 - last_bytes) / 4 / (($3 - last_tick) / 1000)
            last_tick = $3; last_bytes = $4
        }
    }' | sort -n >"$work/rates.txt"
rates=$(wc -l <"$work/rates.txt")
on_rate=$(awk '$1 >= 44100 * 0.99 && $1 <= 44100 * 1.01' "$work/rates.txt" | wc -l)
echo "wave-out position: $on_rate of $rates windows of 5 s at 44,100 frames a second within 1 %" \
    "($(head -n 1 "$work/rates.txt") to $(tail -n 1 "$work/rates.txt"))"
if [ "$rates" -lt "$rate_windows" ]; then
    fail "the trace covers $rates windows of 5 s, fewer than $rate_windows"
elif awk '$1 > 44100 * 1.01 { fast = 1 } END { exit !fast }' "$work/rates.txt"; then
    fail "the wave-out position moves on faster than 44,100 frames a second by more than 1 %"
elif [ "$on_rate" -lt "$rate_windows_on_rate" ]; then
    fail "the wave-out position moves on at 44,100 frames a second within 1 % in $on_rate windows, fewer than $rate_windows_on_rate"
fi

xdotool key Escape
wait_for_exit "$intro_pid" 20
intro_pid=""
[ "$status" = 0 ] || fail "after Escape the intro ended with '$status', not exit code 0"
# The mode as the intro's trace gives it: wine keeps a 16-bit mode to the process that set it
# (another process is told 32 bits meanwhile), so only the intro itself sees whether it gave
# the mode back. Before it starts it sees what any program sees.
intro_mode() { tr -d '\r' <"$work/intro.out" | sed -n "s/^mode $1 //p"; }
echo "display mode seen by the intro: before $(intro_mode before), during $(intro_mode during), after $(intro_mode after)"
[ "$(intro_mode before)" = "$mode_before" ] ||
    fail "before its start the intro sees the display mode '$(intro_mode before)', other programs $mode_before"
[ "$(intro_mode during)" = 640x480x16 ] || fail "while it runs the intro sees the display mode '$(intro_mode during)', not 640x480x16"
[ "$(intro_mode after)" = "$mode_before" ] ||
    fail "after Escape the display mode is '$(intro_mode after)', not $mode_before as before"

# No sound server: the wave-out device does not open, a required step.
kill "$pulse" && wait "$pulse" 2>/dev/null
pulse=""
"$wine" "$intro" --errors-to-stderr >"$work/silent.out" 2>"$work/silent.err" &
intro_pid=$!
wait_for_exit "$intro_pid" 60
intro_pid=""
[ "$status" = 1 ] || fail "without a sound server the intro ended with '$status', not exit code 1"
grep -q "^intro: cannot start the sound: ." "$work/silent.err" ||
    fail "without a sound server the intro did not say that it cannot start the sound: '$(cat "$work/silent.err")'"

# In a window: DirectDraw's normal cooperative level, the picture copied into the window through
# a clipper. The screen is larger than the window with its frame (wine follows a new screen with a
# fresh wine server); without a window manager the window has no frame drawn, and its client area
# is an X window of its own. Muted: the sound was tested above.
"$WINESERVER" -k 2>/dev/null
"$WINESERVER" -w
kill "$server" && wait "$server" 2>/dev/null
start_screen 800x600x24
window_mode=$("$wine" "$display_mode" | tr -d '\r')
"$wine" "$intro" --window --mute --errors-to-stderr --trace --hold-at=1 >"$work/window.out" 2>"$work/window.err" &
intro_pid=$!
if ! wait_for_line "$work/window.out" "held at frame 1" 60; then
    fail "in a window: the intro did not say it holds frame 1"
else
    client=$(xdotool search --onlyvisible --name '^Quorvel DirectDraw Wrapper$' | head -n 1)
    if [ -z "$client" ]; then
        fail "in a window: no window of the intro on the screen"
    elif shows_frame "$client" 1 "$work/window_frame_1.png"; then
        echo "in a window: frame 1 fills the client area as intro-capture's frame in RGB565"
    else
        fail "in a window: the client area does not show intro-capture's frame 1 (client area against reference):"
        cat "$work/diff.txt"
    fi
fi
xdotool key Escape
wait_for_exit "$intro_pid" 20
intro_pid=""
[ "$status" = 0 ] || fail "in a window: after Escape the intro ended with '$status', not exit code 0"
modes_seen=$(tr -d '\r' <"$work/window.out" | sed -n 's/^mode //p' | tr '\n' ' ')
[ "$modes_seen" = "before $window_mode during $window_mode after $window_mode " ] ||
    fail "in a window the display mode is not the desktop's ($window_mode) throughout: $modes_seen"

if [ "$failures" != 0 ]; then
    echo "--- the intro's standard error, full screen and in a window:"
    tail -n 20 "$work/intro.err" "$work/window.err" 2>/dev/null
    exit 1
fi
echo "the intro under wine: the held frames on the screen, lost surfaces, the sound's rate, Escape and the display mode, no sound device, in a window, the imports"
