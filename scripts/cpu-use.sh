#!/usr/bin/env bash
# Measures the CPU time the intro's own process (all its threads; not the X server's) takes while
# it runs full screen in a virtual X server without a window manager, and prints it as a share of
# one core.
#   scripts/cpu-use.sh [INTRO [SECONDS [WIDTHxHEIGHT]]]   defaults: build/app/intro, 20, 1024x768
set -euo pipefail

intro=${1:-build/app/intro}
seconds=${2:-20}
size=${3:-1024x768}
for tool in Xvfb xwd; do
  command -v "$tool" >/dev/null || { echo "cpu-use.sh: $tool is missing (scripts/install-deps.sh --tests installs it)" >&2; exit 2; }
done

source "$(dirname "$0")/../tests/app/x11_support.sh"

work=$(mktemp -d)
server=""
pid=""
finish() {
  [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
  [ -z "$server" ] || stop_server || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT

start_server "${size}x24"
export DISPLAY=$display

SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} "$intro" 2>"$work/intro.log" &
pid=$!
# Past start-up: the figure is the running intro's.
sleep 3
kill -0 "$pid" 2>/dev/null || { echo "cpu-use.sh: the intro ended early:" >&2; cat "$work/intro.log" >&2; exit 1; }

# utime and stime, fields 14 and 15 of /proc/PID/stat, in clock ticks (the name in field 2 has
# no blanks here).
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
before=$(cpu_ticks)
start=$(date +%s%N)
sleep "$seconds"
after=$(cpu_ticks)
elapsed_ns=$(($(date +%s%N) - start))
awk -v ticks=$((after - before)) -v hz="$hz" -v ns="$elapsed_ns" 'BEGIN {
  cpu = ticks / hz; wall = ns / 1e9
  printf "%.2f s of CPU in %.2f s: %.1f %% of one core\n", cpu, wall, 100 * cpu / wall }'
