#!/usr/bin/env bash
# Installs what building and running the intro needs, builds it in build-run/ (no tests, tools or
# benchmarks) and starts it full screen; the arguments go to the intro (--window, --help, ...).
# Escape quits.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-run -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DINTRO_TOOLS=OFF \
      -DINTRO_BENCHMARKS=OFF >/dev/null
cmake --build build-run -j "$(nproc)" --target intro
exec build-run/app/intro "$@"
