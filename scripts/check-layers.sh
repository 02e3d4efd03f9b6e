#!/usr/bin/env bash
# Fails when an #include crosses a layer the wrong way (docs/architecture.md has the table).
# Usage: scripts/check-layers.sh [ROOT]    (default: the repository)
set -uo pipefail
root=${1:-$(dirname "$0")/..}
cd "$root" || exit 2

# FOLDERS;the includes they may not have (an extended regular expression);why[;FOLDERS excepted]
# The engine's folders see only themselves, the layers below and the public headers when they are
# compiled (reel_add_layer in CMakeLists.txt), so the build itself fails on an include that
# points up or across inside the engine; the layer_includes test proves it. These rules cover what
# a compiler cannot see: folders outside the engine, and headers the engine could find but must
# not use.
rules=(
  'include/reel;#include ";the public headers stand alone'
  'portable_math;#include ["<](records|sound|replay|song|player|classic|sdl_output|platform|display|intro|app|tools|web|reel)/;the portable math stands alone: the engine and the picture side both build on it'
  'include/reel/reel.h;#include <reel/(classic|sdl_output);reel.h knows nothing of the layers built over it'
  'records sound replay song player;#include ["<](classic|platform|display|intro|app|tools|web|sdl_output)/;the engine knows nothing of the classic layer, the picture side, the shell, the tools or the pages'
  'records sound replay song player;#include <(SDL|reel/sdl_output|reel/classic);the engine needs no SDL2 and no classic calls'
  'records sound replay song player classic display intro;#include <emscripten/;only the web backend, the shell and the pages know the browser'
  'classic sdl_output;#include ["<](records|song|replay|sound|player|platform|display|intro|app|tools|web)/;the classic layer and the SDL2 device use the engine through its public header'
  'sdl_output;#include <reel/classic;the SDL2 device serves every player, not the classic calls alone'
  'platform display intro;#include ["<](records|song|replay|sound|player|classic|sdl_output|app|tools|web)/;the picture side knows nothing of sound, the shell, the tools or the pages'
  'platform display intro;#include <reel/;the picture side knows nothing of sound'
  'app;#include "(records|song|replay|sound|player|classic|tools)/;the shell uses the engine through the classic calls and the public headers'
  'app;#include "web/;the shell knows nothing of the pages'
  'tools web examples;#include "(records|song|replay|sound|player|classic)/;the tools, the pages and the examples use the engine through its public header'
  'tools web examples;#include <reel/classic;the classic calls are for the intro and for intro-capture, which runs it: the tools, the pages and the examples use players of their own;tools/intro_capture'
  'examples;#include "[^"]*/;the examples use only the installed headers and their own'
)

violations=0
for rule in "${rules[@]}"; do
  IFS=';' read -r folders pattern why excepted <<<"$rule"
  for folder in $folders; do
    [ -e "$folder" ] || continue
    while IFS= read -r hit; do
      for exception in $excepted; do
        [[ "$hit" == "$exception"/* ]] && continue 2
      done
      echo "$hit: $why"
      violations=$((violations + 1))
    done < <(grep -rnE --include='*.h' --include='*.c' --include='*.cpp' "^\s*$pattern" "$folder")
  done
done
if [ "$violations" -gt 0 ]; then
  echo "check-layers: $violations include(s) cross a layer the wrong way" >&2
  exit 1
fi
echo "check-layers: every include points down the layers"
