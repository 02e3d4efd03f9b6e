#!/usr/bin/env bash
# The engine's layers, and the classic layer over it, are enforced by the compiler: with a layer's
# own include directories (from the build, LAYERS_TSV), a header of its own folder or of a layer
# below compiles, and a header of a layer above or beside it, or of the project outside the
# engine, is not found; the classic layer finds the public headers alone.
# Usage: layer_includes_test.sh CXX LAYERS_TSV SOURCE_DIR WORKDIR
set -uo pipefail
cxx=$1
layers=$2
source=$3
work=$4
failures=0
mkdir -p "$work"

# Each line: LAYER  HEADER  compiles|missing
while read -r layer header expected; do
    if [ ! -f "$source/$header" ] && [ ! -f "$source/include/$header" ]; then
        echo "FAIL: $header is not in the tree: the case tests nothing"
        failures=$((failures + 1))
        continue
    fi
    flags=()
    while IFS=$'\t' read -r -a fields; do
        [ "${fields[0]}" = "$layer" ] || continue
        for directory in "${fields[@]:1}"; do flags+=("-I$directory"); done
    done <"$layers"
    if [ "${#flags[@]}" -eq 0 ]; then
        echo "FAIL: no include directories for layer $layer in $layers"
        failures=$((failures + 1))
        continue
    fi
    snippet="$work/$layer.cpp"
    echo "#include \"$header\"" >"$snippet"
    if "$cxx" -std=c++20 -fsyntax-only "${flags[@]}" "$snippet" 2>"$work/errors"; then
        actual=compiles
    elif grep -qE "No such file|file not found" "$work/errors"; then
        actual=missing
    else
        actual="fails for another reason: $(head -3 "$work/errors")"
    fi
    if [ "$actual" != "$expected" ]; then
        echo "FAIL: $layer including \"$header\": expected $expected, $actual"
        failures=$((failures + 1))
    fi
done <<'CASES'
records records/records.h compiles
records reel/reel.h compiles
records sound/voice.h missing
sound sound/mixer.h compiles
sound records/records.h compiles
sound replay/replay.h missing
sound song/xm_loader.h missing
sound player/player.h missing
replay replay/replay.h compiles
replay sound/voice.h compiles
replay song/xm_loader.h missing
replay player/player.h missing
song song/xm_loader.h compiles
song sound/stream.h compiles
song replay/replay.h missing
song player/player.h missing
player player/player.h compiles
player replay/replay.h compiles
player song/song_memory.h compiles
player platform/audio.h missing
player app/app.h missing
classic reel/classic.h compiles
classic player/player.h missing
classic records/records.h missing
CASES
exit $((failures > 0))
