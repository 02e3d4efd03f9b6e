#!/usr/bin/env bash
# The mixer's vector frame loops (constant gains) against llvm-mca's model of a CPU, in cycles
# per group of frames (8 on the AVX-512 loops, 4 on AVX2):
# - model: the compiled loop body, as llvm-mca runs it;
# - no reads: the same body with its reads of the Sample (the gather, or the broadcast loads of
#   the frame pairs) replaced by zeroing idioms: the arithmetic's floor as the model sees it;
# - ports: the body's work on the vector ports 0, 1 and 5 as the model assigns it, spread evenly
#   over the ports the core really has for it: 2 for a loop with 512-bit instructions, whose
#   port 1 the core fuses with port 0 (the model lets port 1 take them), 3 otherwise;
# - measured: mixer_bench's BM_MixVoices on that path, at the clock measured by a chain of
#   dependent multiplies (3 cycles each): the whole mixer's cycles per group, loop and all.
#   scripts/loop-model.sh [BUILD_DIR [MCPU]]    defaults: build-release, icelake-server
# Needs objdump, a C compiler and llvm-mca (scripts/install-deps.sh --bench); the measured column
# needs BUILD_DIR/bench/mixer_bench (a Release build with -DINTRO_BENCHMARKS=ON).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-release}
mcpu=${2:-icelake-server}
objects=$build/sound/CMakeFiles/reel_sound.dir
mca=$(command -v llvm-mca || ls /usr/bin/llvm-mca-* 2>/dev/null | sort -V | tail -1)
[ -n "$mca" ] || { echo "loop-model.sh: no llvm-mca (scripts/install-deps.sh --bench)" >&2; exit 1; }

# The body of the longest backward conditional jump in the function whose name contains
# `lanes`, as assembly llvm-mca reads: addresses dropped, the jump aimed at a label.
loop_body() {
  local object=$1 lanes=$2
  objdump -d --no-show-raw-insn -C "$object" | awk -v lanes="$lanes" '
    function hex(s,   i, v) { v = 0; for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1; return v }
    /^[0-9a-f]+ <.*>:$/ { inside = index($0, lanes ", false>") > 0; next }
    inside && /^ *[0-9a-f]+:\t/ {
      address = hex(substr($1, 1, length($1) - 1)); sub(/^ *[0-9a-f]+:\t/, ""); sub(/ *#.*/, "")
      n++; at[n] = address; text[n] = $0
      if ($1 ~ /^j/ && $1 != "jmp" && $2 ~ /^[0-9a-f]+$/ && hex($2) < address &&
          address - hex($2) > last - first) { first = hex($2); last = address }
    }
    END {
      for (i = 1; i <= n; i++) {
        if (at[i] == first) print ".Lloop:"
        if (at[i] >= first && at[i] < last) print text[i]
        if (at[i] == last) { split(text[i], jump, " "); print jump[1] " .Lloop" }
      }
    }'
}

# The body with each read of the Sample (a gather, or a 64-bit broadcast load of a frame pair) in
# place of a zeroing of its register, which costs nothing and keeps the data flow.
without_sample_reads() {
  sed -E -e 's/^(vpgatherqq|vpbroadcastq) +[^%]*\([^)]*\),%(zmm[0-9]+).*/vpxord %\2,%\2,%\2/' \
         -e 's/^(vpgatherqq|vpbroadcastq) +[^%]*\([^)]*\),%([xy]mm[0-9]+).*/vpxor %\2,%\2,%\2/'
}

# Cycles per iteration, and the pressure on ports 0, 1 and 5 per iteration over `ports` ports.
model() {
  local ports=$1
  "$mca" -mcpu="$mcpu" -iterations=1000 2>/dev/null | awk -v ports="$ports" '
    /^Total Cycles:/ { cycles = $3 / 1000 }
    /^\[[0-9]+\] +- .*Port[015]$/ { gsub(/[][]/, "", $1); vector[$1 + 1] = 1 }
    pressure { for (i = 1; i <= NF; i++) if (vector[i] && $i != "-") sum += $i; pressure = 0 }
    /^Resource pressure per iteration:/ { getline; pressure = 1 }
    END { printf "%.2f %.2f", cycles, sum / ports }'
}

# The clock in GHz, from a chain of dependent 64-bit multiplies of 3 cycles each.
clock_ghz() {
  local program
  program=$(mktemp)
  cc -O2 -x c -o "$program" - <<'EOF'
#include <stdio.h>
#include <time.h>
int main(void) {
    const long n = 200000000;
    long x = 3;
    struct timespec start, end;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    for (long i = 0; i < n; ++i) __asm__ volatile("imul %0, %0" : "+r"(x));
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    printf("%.3f\n", 3.0 * n / ((end.tv_sec - start.tv_sec) * 1e9 + (end.tv_nsec - start.tv_nsec)));
    return 0;
}
EOF
  "$program"
  rm -f "$program"
}

# Median voice-frames per second of BM_MixVoices on `path`, in billions.
measured_rate() {
  "$build/bench/mixer_bench" --benchmark_filter="^BM_MixVoices/$1\$" --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true 2>/dev/null |
    awk '/_median/ { match($0, /voice_frames_per_second=[0-9.]+[GMk]?/); value = substr($0, RSTART + 24, RLENGTH - 24)
                     scale = value ~ /G$/ ? 1 : value ~ /M$/ ? 1e-3 : value ~ /k$/ ? 1e-6 : 1e-9; print value * scale }'
}

ghz=""
[ -x "$build/bench/mixer_bench" ] && ghz=$(clock_ghz)
printf '%-17s %6s %8s %9s %7s %9s\n' loop frames model "no reads" ports measured
for entry in "avx512_gather mixer_avx512 Avx512Lanes<true> 8 2" \
             "avx512_broadcast mixer_avx512 Avx512Lanes<false> 8 2" "avx2 mixer_avx2 Avx2Lanes 4 3"; do
  read -r path file lanes width ports <<<"$entry"
  body=$(loop_body "$objects/$file.cpp.o" "$lanes")
  [ -n "$body" ] || { echo "loop-model.sh: no loop found in $file.cpp.o" >&2; exit 1; }
  read -r cycles port_floor <<<"$(model "$ports" <<<"$body")"
  read -r bare _ <<<"$(without_sample_reads <<<"$body" | model "$ports")"
  measured="-"
  if [ -n "$ghz" ]; then
    rate=$(measured_rate "$path")
    [ -z "$rate" ] || measured=$(awk -v ghz="$ghz" -v rate="$rate" -v width="$width" 'BEGIN { printf "%.2f", ghz / rate * width }')
  fi
  printf '%-17s %6s %8s %9s %7s %9s\n' "$path" "$width" "$cycles" "$bare" "$port_floor" "$measured"
done
echo "cycles per group; llvm-mca -mcpu=$mcpu ($("$mca" --version | awk '/LLVM version/ { print $NF }'), 1000 iterations)${ghz:+; clock $ghz GHz}"
