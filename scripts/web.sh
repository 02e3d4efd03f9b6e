#!/usr/bin/env bash
# The web version of the intro and the module player (web/).
#   scripts/web.sh build          installs what is missing from Debian and builds the pages into
#                                 build-web/site/
#   scripts/web.sh serve [PORT]   serves build-web/site/ on 127.0.0.1:PORT (1 to 65535, 8000 by
#                                 default; any: one the system chooses)
#   scripts/web.sh test           checks the server, builds the pages and the native xmrender and
#                                 intro-capture, then checks the pages in headless Chromium against them
set -euo pipefail
cd "$(dirname "$0")/.."

# Debian's emscripten finds its JavaScript parser (node-acorn) only where Debian keeps its node
# modules; its cache is frozen, so nothing else (no port, no SDL2) can be fetched.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

build() {
  scripts/install-deps.sh emscripten node-acorn cmake ninja-build python3
  emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build-web -j "$(nproc)"
}

serve() {
  exec python3 web/serve.py build-web/site "${1:-8000}"
}

# The native tools the pages are compared with, in the tree scripts/test.sh builds.
build_native_tools() {
  scripts/install-deps.sh --tests
  scripts/install-deps.sh chromium
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  nice cmake --build build -j "$(nproc)" --target xmrender intro-capture
}

case "${1:-}" in
  build) build ;;
  serve) shift; serve "$@" ;;
  test)
    python3 tests/web/serve_test.py
    build
    build_native_tools
    exec tests/web/web_test.sh build-web/site build/tools/xmrender/xmrender \
      build/tools/intro_capture/intro-capture resources/track.xm build-web/test ;;
  *) sed -n '2,8s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
esac
