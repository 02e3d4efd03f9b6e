#!/usr/bin/env bash
# The layer check passes on the tree, fails on a tree with one wrong include per rule, and lets
# through the includes each layer may have.
# Usage: layers_test.sh CHECK_LAYERS SOURCE_DIR WORKDIR
set -uo pipefail
check=$1
source=$2
work=$3
failures=0

"$check" "$source" >/dev/null || { echo "FAIL: the tree itself crosses a layer:"; "$check" "$source"; failures=1; }

# Each line: FILE  INCLUDE  fails|passes
while read -r file include expected; do
    rm -rf "$work"
    mkdir -p "$work/$(dirname "$file")"
    echo "#include $include" >"$work/$file"
    if "$check" "$work" >/dev/null 2>&1; then actual=passes; else actual=fails; fi
    if [ "$actual" != "$expected" ]; then
        echo "FAIL: $file including $include $actual the check"
        failures=$((failures + 1))
    fi
done <<'CASES'
include/reel/reel.h "song/song_memory.h" fails
include/reel/reel.h <reel/classic.h> fails
include/reel/classic.h <reel/reel.h> passes
song/song_load.cpp "platform/audio.h" fails
player/song_control.cpp "classic/classic.h" fails
replay/pitch.cpp <SDL.h> fails
records/records.cpp <reel/classic.h> fails
sound/mixer.cpp <emscripten/emscripten.h> fails
classic/classic.cpp <emscripten/emscripten.h> fails
classic/classic.cpp "player/player.h" fails
classic/classic.cpp <reel/classic.h> passes
sdl_output/sdl_output.cpp "sound/stream.h" fails
sdl_output/sdl_output.cpp <reel/classic.h> fails
intro/starfield.cpp "sound/voice.h" fails
display/display.cpp "records/records.h" fails
display/display.cpp <reel/reel.h> fails
platform/window.cpp "app/app.h" fails
app/startup.cpp "player/player.h" fails
app/startup.cpp <reel/classic.h> passes
app/web_output.cpp "web/player.h" fails
tools/xminfo/main.cpp "song/xm_loader.h" fails
web/player.cpp "player/player.h" fails
web/player.cpp <reel/reel.h> passes
tools/xmrender/render.cpp <reel/classic.h> fails
tools/intro_capture/intro_capture.cpp <reel/classic.h> passes
web/player.cpp <reel/classic.h> fails
examples/two_songs.c <reel/classic.h> fails
examples/render_wav.c "records/records.h" fails
CASES
exit $((failures > 0))
