#!/usr/bin/env bash
# Fails when an #include crosses a layer the wrong way (docs/architecture.md has the table).
# Usage: scripts/check-layers.sh [ROOT]    (default: the repository)
set -uo pipefail
root=${1:-$(dirname "$0")/..}
cd "$root" || exit 2

# FOLDERS;the includes they may not have (an extended regular expression);why
rules=(
  'include/reel;#include ";the public headers stand alone'
  'include/reel/records.h;#include <reel/(sdl_output);the records know nothing above them'
  'song replay sound;#include ["<](platform|display|intro|app|tools|sdl_output)/;the engine knows nothing of the picture side, the shell or the tools'
  'song replay sound;#include <(SDL|reel/sdl_output);the engine needs no SDL2'
  'song replay sound display intro;#include <emscripten/;only the web backend, the shell and the pages know the browser'
  'sound;#include "replay/;the Sound system knows nothing of the replay engine'
  'sdl_output;#include "(song|replay|sound|platform|display|intro|app|tools)/;the SDL2 device uses the engine through its public headers'
  'platform display intro;#include ["<](song|replay|sound|sdl_output|app|tools|web)/;the picture side knows nothing of sound, the shell, the tools or the pages'
  'platform display intro;#include <reel/;the picture side knows nothing of sound'
  'app;#include "(song|replay|sound|tools)/;the shell uses the engine through its public headers'
  'tools;#include "(song|replay|sound)/;the tools use the engine through its public headers'
  'app;#include "web/;the shell knows nothing of the pages'
  'web;#include "(song|replay|sound|tools)/;the pages use the engine through its public headers'
  'examples;#include ";the examples use only the installed headers'
)

violations=0
for rule in "${rules[@]}"; do
  IFS=';' read -r folders pattern why <<<"$rule"
  for folder in $folders; do
    [ -e "$folder" ] || continue
    while IFS= read -r hit; do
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
