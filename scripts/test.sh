#!/usr/bin/env bash
# Installs what is missing (the intro's needs and the test tools), builds and runs the whole test
# suite.
#   scripts/test.sh                      the normal build, in build/
#   scripts/test.sh address,undefined    a sanitizer build, in build-address-undefined/
#   scripts/test.sh thread LABELS        a sanitizer build running only the test executables whose
#                                        names match the regular expression LABELS
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize=${1:-}
filter=${2:-}
scripts/install-deps.sh --tests

build=build
[ -z "$sanitize" ] || build="build-${sanitize//,/-}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINTRO_SANITIZE="$sanitize" \
      -DINTRO_BENCHMARKS="$([ -z "$sanitize" ] && echo ON || echo OFF)" >/dev/null
cmake --build "$build" -j "$(nproc)"

export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
args=(--test-dir "$build" --output-on-failure -j "$(nproc)")
[ -z "$filter" ] || args+=(-L "$filter")
# The X server tests drive the real SDL2 video driver, whose system libraries have leaks of
# their own; sanitizer builds test the headless backend instead. Their libraries cannot be
# installed for plain programs to link either.
[ -z "$sanitize" ] || args+=(-LE 'x11|install')
ctest "${args[@]}"
