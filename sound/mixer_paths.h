// The mixer's frame loops: the scalar loops in mixer.cpp, which are the reference, and on x86-64
// vector loops that give the same results (mixer_simd.h; SSE2 always, AVX2 and AVX-512 where the
// CPU has them).
// Every path gives the same bits, so mix_voices uses the one that runs fastest here, timed once
// at first use; the tests force each in turn and compare it with the reference. Internal to the
// mixer, its tests, its benchmark and the fuzzer.
#pragma once

#include <cstdint>

namespace reel {

// The AVX-512 loop reads a group's frame pairs with one gather, or with eight broadcast loads.
enum class MixPath { scalar, sse2, avx2, avx512_gather, avx512_broadcast };
constexpr MixPath EVERY_MIX_PATH[] = {MixPath::scalar, MixPath::sse2, MixPath::avx2, MixPath::avx512_gather,
                                      MixPath::avx512_broadcast};

// Its name in lower case, as the benchmark and the tests print it.
const char* mixer_path_name(MixPath path);
// True when this build has `path` and this CPU can run it.
bool mixer_path_runs(MixPath path);
// Makes mix_voices use `path` from now on, in place of the timed choice. False, and nothing
// changes, when it cannot run here. Not while a block is being mixed.
bool mixer_use_path(MixPath path);
// The forced path, or else the one that ran fastest when first timed (made once, thread-safe).
MixPath mixer_path();

// A segment's gains: constant, or a ramp's gains at its first frame and their per-frame steps.
struct SegmentGains {
    double left;
    double right;
    double step_left;
    double step_right;
};

// Mixes the largest multiple of the loop's width of `count` frames from `position` (32.32, at or
// above frame 0, its reads inside the Sample) into `out`, and moves `position` past them; a
// ramped segment's gains start at `gains` and move on by its steps. Returns the frames mixed.
using VectorFrameLoop = int32_t (*)(float* out, const int16_t* data, uint64_t& position, uint64_t step, int32_t count,
                                    const SegmentGains& gains, bool ramped);

// Each built in its own file with code generation for its instruction set; call only where the
// CPU has it.
int32_t mix_frames_avx2(float* out, const int16_t* data, uint64_t& position, uint64_t step, int32_t count,
                        const SegmentGains& gains, bool ramped);
int32_t mix_frames_avx512_gather(float* out, const int16_t* data, uint64_t& position, uint64_t step, int32_t count,
                                 const SegmentGains& gains, bool ramped);
int32_t mix_frames_avx512_broadcast(float* out, const int16_t* data, uint64_t& position, uint64_t step, int32_t count,
                                    const SegmentGains& gains, bool ramped);

}  // namespace reel
