#!/usr/bin/env bash
# Measures the CPU the pages take in headless Chromium, in each state a visitor leaves them in:
# the intro waiting at its prompt and running; the module player idle with nothing chosen,
# playing a module, and paused. Prints, per state, the utime + stime of every Chromium process
# (from /proc) over SECONDS as a share of one core.
#   scripts/page-cpu.sh [SECONDS [MODULE]]   defaults: 10, resources/track.xm; the pages from
#                                            build-web/site (scripts/web.sh build)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-10}
module=${2:-resources/track.xm}
[ -f build-web/site/player.html ] || { echo "page-cpu.sh: no build-web/site/player.html: run scripts/web.sh build" >&2; exit 2; }
chromium=$(command -v chromium) || { echo "page-cpu.sh: chromium is missing (scripts/install-deps.sh chromium)" >&2; exit 2; }

work=$(mktemp -d)
server=""
finish() {
  [ -z "$server" ] || kill "$server" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT

python3 web/serve.py build-web/site any > "$work/serve.log" 2>&1 &
server=$!
for _ in $(seq 50); do
  port=$(grep -o '127\.0\.0\.1:[0-9]*' "$work/serve.log" | head -1 | cut -d: -f2 || true)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "page-cpu.sh: the server did not start: $(cat "$work/serve.log")" >&2; exit 1; }

# One Chromium: a second to settle, then each state's measure. Tab gives the page the visitor's
# first key, after which browsers let it sound; the second Tab leaves the file control for the
# position slider, where Space pauses.
shown_time="document.getElementById('time').textContent"
mapfile -t use < <(python3 tests/web/page_probe.py "$chromium" "http://127.0.0.1:$port/player.html" \
  "wait:document.readyState === 'complete' ? new Promise(done => setTimeout(() => done('ready'), 1000)) : ''" \
  "cpu:$seconds" key:Tab "file:#file:$(realpath "$module")" "wait:$shown_time !== '0:00' ? 'playing' : ''" \
  "cpu:$seconds" key:Tab key:Space "wait:document.getElementById('play').textContent === 'Play' ? 'paused' : ''" \
  "wait:new Promise(done => setTimeout(() => done('settled'), 1000))" "cpu:$seconds" \
  --timeout $((3 * seconds + 60)))
mapfile -t intro < <(python3 tests/web/page_probe.py "$chromium" "http://127.0.0.1:$port/intro.html" \
  "wait:document.getElementById('start').textContent.startsWith('Click') ? new Promise(done => setTimeout(() => done('ready'), 1000)) : ''" \
  "cpu:$seconds" key:Enter "wait:document.getElementById('screen').hidden ? '' : 'running'" "cpu:$seconds" \
  --timeout $((2 * seconds + 60)))
echo "intro.html, $seconds s each, % of one core (every Chromium process):"
echo "  waiting at its prompt: ${intro[1]}"
echo "  running: ${intro[3]}"
echo "player.html, $seconds s each, % of one core (every Chromium process):"
echo "  idle, nothing chosen: ${use[1]}"
echo "  playing $(basename "$module"): ${use[3]}"
echo "  paused: ${use[6]}"
