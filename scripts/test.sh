#!/usr/bin/env bash
# Installs what is missing (the intro's needs and the test tools), builds and runs the whole test
# suite.
#   scripts/test.sh                      the normal build, in build/
#   scripts/test.sh address,undefined    a sanitizer build, in build-address-undefined/
#   scripts/test.sh thread "A B ..."     a sanitizer build of the test executables A, B, ...
#                                        alone, running only their tests
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize=${1:-}
executables=(${2:-})
scripts/install-deps.sh --tests

build=build
[ -z "$sanitize" ] || build="build-${sanitize//,/-}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINTRO_SANITIZE="$sanitize" \
      -DINTRO_BENCHMARKS="$([ -z "$sanitize" ] && echo ON || echo OFF)" >/dev/null
if [ ${#executables[@]} -eq 0 ]; then
  cmake --build "$build" -j "$(nproc)"
else
  cmake --build "$build" -j "$(nproc)" --target "${executables[@]}"
fi

export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
args=(--test-dir "$build" --output-on-failure -j "$(nproc)")
# Each test carries its executable's name as its label.
[ ${#executables[@]} -eq 0 ] || args+=(-L "^($(IFS='|'; echo "${executables[*]}"))\$")
# The X server tests drive the real SDL2 video driver, whose system libraries have leaks of
# their own; sanitizer builds test the headless backend instead. Their libraries cannot be
# installed for plain programs to link either.
[ -z "$sanitize" ] || args+=(-LE 'x11|install')
ctest "${args[@]}"
