#!/usr/bin/env bash
# The layer check passes on the tree and fails on a tree with one wrong include per rule.
# Usage: layers_test.sh CHECK_LAYERS SOURCE_DIR WORKDIR
set -uo pipefail
check=$1
source=$2
work=$3
failures=0

"$check" "$source" >/dev/null || { echo "FAIL: the tree itself crosses a layer:"; "$check" "$source"; failures=1; }

# Each line: FILE  INCLUDE
while read -r file include; do
    rm -rf "$work"
    mkdir -p "$work/$(dirname "$file")"
    echo "#include $include" >"$work/$file"
    if "$check" "$work" >/dev/null 2>&1; then
        echo "FAIL: $file including $include passes the check"
        failures=$((failures + 1))
    fi
done <<'CASES'
sound/mixer.cpp "replay/replay.h"
song/song_control.cpp "platform/audio.h"
replay/pitch.cpp <SDL.h>
sound/voice.cpp <reel/sdl_output.h>
include/reel/reel.h "song/song_state.h"
display/display.cpp <reel/reel.h>
intro/starfield.cpp "sound/voice.h"
platform/window.cpp "app/app.h"
app/startup.cpp "sound/sound_system.h"
tools/xminfo/main.cpp "song/xm_loader.h"
sdl_output/sdl_output.cpp "sound/stream.h"
examples/render_wav.c "song/song_state.h"
sound/sound_system.cpp <emscripten/emscripten.h>
app/web_output.cpp "web/player.h"
web/player.cpp "sound/sound_system.h"
CASES
exit $((failures > 0))
