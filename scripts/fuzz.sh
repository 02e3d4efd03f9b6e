#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under the address and undefined-behaviour sanitizers
# and runs each one in turn, starting from the seed corpus, for a fixed time.
#   scripts/fuzz.sh                 60 s per target
#   scripts/fuzz.sh 600             10 min per target
#   scripts/fuzz.sh 60 fuzz_engine  one target only
# Exits non-zero when any target reports a finding (crash, sanitizer report, leak, timeout of
# 10 s, out of memory); the input that caused it is left in build-fuzz/findings/<target>/.
# The corpus grows in build-fuzz/corpus/<target>/ from one run to the next.
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
targets=(${2:-fuzz_loader fuzz_engine fuzz_control fuzz_stream})
build=${FUZZ_BUILD:-build-fuzz}
jobs=$(( $(nproc) < 2 ? $(nproc) : 2 ))

if ! command -v clang++ >/dev/null; then
  echo "fuzz.sh: clang++ is needed (Debian: clang libclang-rt-dev)" >&2
  exit 2
fi
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINTRO_FUZZ=ON \
  -DINTRO_SANITIZE=address,undefined -DINTRO_BENCHMARKS=OFF >/dev/null || exit 2
cmake --build "$build" -j "$jobs" --target fuzz_seeds "${targets[@]}" || exit 2

# Seeds: the writer's modules, and a few small modules of Debian's game packages when they are
# installed (copied at run time; third-party files are not kept in the tree).
seeds=$build/seeds
"$build/fuzz/fuzz_seeds" "$seeds/modules" "$seeds/streams" "$seeds/controlled" || exit 2
for module in /usr/share/games/flobopuyo/sfx/flobopuyo_gameover.xm /usr/share/games/flobopuyo/sfx/flobopuyo_game2.xm; do
  [ -f "$module" ] && cp "$module" "$seeds/modules/"
done

status=0
for target in "${targets[@]}"; do
  case $target in
    fuzz_stream) seed_dir=$seeds/streams; options=(-max_len=4096) ;;
    fuzz_control) seed_dir=$seeds/controlled; options=(-max_len=65536 -dict=fuzz/xm.dict) ;;
    *) seed_dir=$seeds/modules; options=(-max_len=65536 -dict=fuzz/xm.dict) ;;
  esac
  corpus=$build/corpus/$target
  findings=$build/findings/$target
  mkdir -p "$corpus" "$findings"
  echo "== $target: $seconds s"
  "$build/fuzz/$target" "$corpus" "$seed_dir" "${options[@]}" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -malloc_limit_mb=512 -artifact_prefix="$findings/" -print_final_stats=1 \
    2>"$build/$target.log"
  result=$?
  grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$build/$target.log"
  if [ "$result" -ne 0 ]; then
    echo "fuzz.sh: $target found a fault (exit $result); see $build/$target.log and $findings/" >&2
    grep -E 'ERROR|SUMMARY|Test unit written' "$build/$target.log" >&2
    status=1
  fi
done
exit $status
