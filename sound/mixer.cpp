// The voice mixer: adds every playing Voice into the float32 stereo MixBuffer, resampling its
// signed 16-bit Sample by linear interpolation, ramping its gains and following its loop; and
// the conversion of a finished block to 16-bit stereo.
//
// Number formats:
// - Play position and step are unsigned 32.32 fixed point, held together in one uint64 so that a
//   frame advances by one 64-bit addition; while a ping-pong loop runs backward the step is added
//   in two's complement. The distance to the loop boundary is divided in 2^-24 frame units (both
//   operands lose the low 8 bits of their fraction), once per segment; a quotient of at most
//   SHORT_SEGMENT is found by comparisons instead. A wrap's remainder by the loop's length (or
//   twice it) comes from a reciprocal made once per call.
// - Gains are 0..255 and scale as gain × k, k = 1/255 as float32, rounded to float32. A ramp
//   moves the gains linearly over a ramp's length in frames; its per-frame step is a float32 and the
//   running ramp gain is a double within a segment, turned back into 0..255 when it ends.
// - Each frame's interpolation and products are computed in double and added to the MixBuffer
//   value widened from float32; the sum is rounded to float32 once, when stored.
// - write_pcm16 rounds to nearest, ties to even, and clips to int16.
//
// Segments go through a frame loop chosen once per process (mixer_paths.h): the scalar ones
// below, or on x86-64 one that computes several frames per vector instruction and gives the same
// results (mixer_simd.h). The frames below frame 0, the few left after the last whole vector
// (where the vector loop cannot mask them) and ramps whose step is too fine for the vector loop's
// gains to be exact take the scalar loops; a silent segment only moves its position on.
// Segments shorter than the vector loop's set-up is worth take the scalar loop too. A loop of a
// few frames ends a segment every frame or few, for as long as the note plays: mix_short_segments
// mixes such runs of segments in a loop of their own, with the same results as mix_voice's.
//
// Without an output buffer the same segments run without their frame loops: positions, loops
// and ramps move exactly as mixing moves them, and no sample is read or made (a seek).
#include "sound/mixer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>
#include <optional>

#include "sound/mixer_paths.h"
#include "sound/voice.h"

#ifdef MIXER_VECTOR_PATHS
#include <emmintrin.h>

#include "sound/mixer_simd.h"
#endif

namespace reel {

namespace {

#ifdef MIXER_VECTOR_PATHS
struct Sse2Lanes {
    static constexpr int WIDTH = 2;
    static constexpr int64_t FRAME[WIDTH] = {0, 1};
    using Doubles = __m128d;
    using Bits = __m128i;
    static constexpr bool PARTIAL_GROUPS = false;
    static __m128i pairs(const int16_t* data, __m128i, uint64_t at, const uint64_t* offsets) {
        return _mm_set_epi64x(frames_at(data, at + offsets[1]), frames_at(data, at));
    }
    static __m128i madd(__m128i pairs, __m128i factors) { return _mm_madd_epi16(pairs, factors); }
    // SSE2 multiplies unsigned only: a negative factor adds 2^32 times the other one.
    static __m128i products(__m128i x, __m128i y) {
        const __m128i excess =
            _mm_add_epi32(_mm_and_si128(_mm_srai_epi32(x, 31), y), _mm_and_si128(_mm_srai_epi32(y, 31), x));
        return _mm_sub_epi64(_mm_mul_epu32(x, y), _mm_slli_epi64(excess, 32));
    }
    static __m128d doubles(__m128i bits) {
        const __m128i conversion = _mm_set1_epi64x(CONVERSION_BITS);
        return _mm_sub_pd(_mm_castsi128_pd(_mm_add_epi64(bits, conversion)), _mm_castsi128_pd(conversion));
    }
    static __m128i load(const int64_t* bits) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bits)); }
    static __m128d interleave_low(__m128d left, __m128d right) { return _mm_unpacklo_pd(left, right); }
    static __m128d interleave_high(__m128d left, __m128d right) { return _mm_unpackhi_pd(left, right); }
    static __m128d mixed(const float* out) {
        return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(out))));
    }
    static void store(float* out, __m128d values) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_castps_si128(_mm_cvtpd_ps(values)));
    }
};

int32_t mix_frames_sse2(float* out, const int16_t* data, uint64_t& position, uint64_t step, int32_t count,
                        const SegmentGains& gains, bool ramped) {
    return mix_frames<Sse2Lanes>(out, data, position, step, count, gains, ramped);
}

bool cpu_runs(MixPath path) {
    __builtin_cpu_init();
    switch (path) {
        case MixPath::scalar:
        case MixPath::sse2: return true;
        case MixPath::avx2: return __builtin_cpu_supports("avx2");
        case MixPath::avx512_gather:
        case MixPath::avx512_broadcast:
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                   __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
    }
    return false;
}

VectorFrameLoop vector_loop_of(MixPath path) {
    switch (path) {
        case MixPath::sse2: return mix_frames_sse2;
        case MixPath::avx2: return mix_frames_avx2;
        case MixPath::avx512_gather: return mix_frames_avx512_gather;
        case MixPath::avx512_broadcast: return mix_frames_avx512_broadcast;
        case MixPath::scalar: break;
    }
    return nullptr;
}

// The timing's workload: FRAMES frames at each of STEPS, from below a frame to above two, as
// notes around the mixing rate give, from one Sample into one buffer.
struct Workload {
    static constexpr int32_t FRAMES = 512;
    static constexpr uint64_t STEPS[] = {0x5E000000, 0xEE000000, 0x17D000000, 0x245000000};
    static constexpr uint32_t SAMPLE_FRAMES = 1200;  // what the longest step reaches in FRAMES frames
    int16_t data[SAMPLE_FRAMES + SAMPLE_SPARE_FRAMES];
    float out[2 * FRAMES];
};

// The time `loop` takes for the workload, mixed once untimed first: a CPU can run the first wide
// instructions after narrower ones slowly for a while, which would count against whichever path
// came first.
std::chrono::steady_clock::duration time_of(VectorFrameLoop loop, Workload& workload) {
    std::chrono::steady_clock::time_point start;
    for (int run = 0; run < 2; ++run) {
        start = std::chrono::steady_clock::now();
        for (const uint64_t step : Workload::STEPS) {
            uint64_t position = 0;
            loop(workload.out, workload.data, position, step, Workload::FRAMES, SegmentGains{0.25, 0.5, 0.0, 0.0},
                 false);
        }
    }
    return std::chrono::steady_clock::now() - start;
}

// The vector path that mixes the workload fastest on this CPU. The widest is not always the
// fastest (a slow gather, or vectors that lower the clock), and timing settles it where a table
// of CPU models would go stale. Each path is timed several times, interleaved, and keeps its best
// time, so that an interruption cannot make it lose: about 150 µs in all. The scalar loop is the
// reference, and SSE2, which every x86-64 CPU has, is faster.
MixPath fastest_path() {
    constexpr int ROUNDS = 6;
    Workload workload{};
    for (uint32_t i = 0; i < Workload::SAMPLE_FRAMES; ++i) {
        workload.data[i] = int16_t(i * 7919u);
    }
    std::chrono::steady_clock::duration best[std::size(EVERY_MIX_PATH)];
    std::fill(std::begin(best), std::end(best), std::chrono::steady_clock::duration::max());
    for (int round = 0; round < ROUNDS; ++round) {
        for (size_t path = 0; path < std::size(EVERY_MIX_PATH); ++path) {
            if (EVERY_MIX_PATH[path] != MixPath::scalar && cpu_runs(EVERY_MIX_PATH[path])) {
                best[path] = std::min(best[path], time_of(vector_loop_of(EVERY_MIX_PATH[path]), workload));
            }
        }
    }
    return EVERY_MIX_PATH[std::min_element(std::begin(best), std::end(best)) - std::begin(best)];
}
#else
bool cpu_runs(MixPath path) { return path == MixPath::scalar; }

MixPath fastest_path() { return MixPath::scalar; }

VectorFrameLoop vector_loop_of(MixPath) { return nullptr; }
#endif

// Made at first use, once for the process and thread-safe; it never changes after. Every path
// gives the same bits, so the choice changes the speed alone.
MixPath timed_path() {
    static const MixPath path = fastest_path();
    return path;
}

// The one piece of mutable state: a path forced for tests and the benchmark (none: the timed one).
std::optional<MixPath> forced_path;

constexpr float GAIN_SCALE = 1.0f / 255.0f;
constexpr double POSITION_UNIT = 1.0 / 4294967296.0;
// Fewer frames take the scalar loop, which gives the same bits: the vector loop's set-up, and
// its masked last group, cost more than they save on the one-frame segments of a tiny loop.
constexpr int32_t SHORTEST_VECTOR_RUN = 8;
constexpr uint64_t REACHABLE_DISTANCE = uint64_t(1) << 24;  // whole frames; farther is not reached in one call

uint64_t fixed(uint32_t whole, uint32_t fraction) { return (uint64_t(whole) << 32) | fraction; }

uint32_t whole_part(uint64_t position) { return uint32_t(position >> 32); }

// The guard frame after the boundary lets this read data[i + 1] without a test.
struct Interpolated {
    const int16_t* data;
    double operator()(uint64_t position) const {
        const uint32_t i = whole_part(position);
        const double a = data[i];
        const double b = data[i + 1];
        return a + double(uint32_t(position)) * POSITION_UNIT * (b - a);
    }
};

// A reflection at a loop start of 0 can leave the position just below frame 0: frame 0 stands in
// for the frames before it.
struct FirstFrame {
    double value;
    double operator()(uint64_t) const { return value; }
};

void add_frame(float* out, double v, double gain_left, double gain_right) {
    out[0] = float(double(out[0]) + v * gain_left);
    out[1] = float(double(out[1]) + v * gain_right);
}

template <typename Read>
uint64_t mix_constant(float* out, Read read, uint64_t position, uint64_t step, int32_t count,
                      const SegmentGains& gains) {
    int32_t i = 0;
    for (; i + 2 <= count; i += 2, out += 4) {
        add_frame(out, read(position), gains.left, gains.right);
        position += step;
        add_frame(out + 2, read(position), gains.left, gains.right);
        position += step;
    }
    if (i < count) {
        add_frame(out, read(position), gains.left, gains.right);
        position += step;
    }
    return position;
}

template <typename Read>
uint64_t mix_ramped(float* out, Read read, uint64_t position, uint64_t step, int32_t count, SegmentGains& gains) {
    for (int32_t i = 0; i < count; ++i, out += 2) {
        add_frame(out, read(position), gains.left, gains.right);
        gains.left += gains.step_left;
        gains.right += gains.step_right;
        position += step;
    }
    return position;
}

template <typename Read>
uint64_t mix_run(float* out, Read read, uint64_t position, uint64_t step, int32_t count, SegmentGains& gains,
                 bool ramped) {
    return ramped ? mix_ramped(out, read, position, step, count, gains)
                  : mix_constant(out, read, position, step, count, gains);
}

// A ramp's running gain is a sum rounded at every frame, where the vector loops compute
// gain + j × step at once. The two agree when every partial sum is exact: the first gain is 0 or
// a float of at least 2^-8, a multiple of 2^-31; a step of at least 2^-29 is a float multiple of
// 2^-52; and the sums stay below 2 (a ramp runs between gains of at most 1), where a double holds
// every multiple of 2^-52.
bool ramp_sums_exact(const SegmentGains& gains) {
    constexpr double SMALLEST_STEP = 1.0 / double(1 << 29);
    const auto exact = [](double step) { return step == 0.0 || std::fabs(step) >= SMALLEST_STEP; };
    return exact(gains.step_left) && exact(gains.step_right);
}

// The vector loop on copies of the position and gains: it takes their addresses, which would
// keep the caller's in memory, and every short segment would wait there for them to be stored.
[[gnu::noinline]] int32_t vector_frames(VectorFrameLoop vector_loop, float* out, const int16_t* data, uint64_t position,
                                        uint64_t step, int32_t count, SegmentGains gains, bool ramped) {
    return vector_loop(out, data, position, step, count, gains, ramped);
}

// A ramp's gains after `count` frames, summed as the frame loops sum them: at once where
// every partial sum is exact, as the vector loops take them.
void ramp_without_frames(SegmentGains& gains, int32_t count) {
    if (ramp_sums_exact(gains)) {
        gains.left += double(count) * gains.step_left;
        gains.right += double(count) * gains.step_right;
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        gains.left += gains.step_left;
        gains.right += gains.step_right;
    }
}

// `out` moved on by `frames` stereo frames; null stays null (no output).
float* frames_on(float* out, int32_t frames) { return out != nullptr ? out + 2 * frames : nullptr; }

// Mixes `count` frames from `position`. The frames whose position lies below frame 0 come first
// (moving forward) or last (moving backward); they are split off once here so the main loop
// stays free of tests.
uint64_t mix_segment(VectorFrameLoop vector_loop, float* out, const int16_t* data, uint64_t position, uint64_t step,
                     bool forward, int32_t count, SegmentGains& gains, bool ramped) {
    if (out == nullptr) {
        if (ramped) ramp_without_frames(gains, count);
        return position + uint64_t(count) * step;
    }
    // Silent, the segment would add ±0 to every value, which changes at most the sign of a zero:
    // nothing that rounding to 16 bits can tell apart. Only its position moves on.
    if (!ramped && gains.left == 0.0 && gains.right == 0.0) {
        return position + uint64_t(count) * step;
    }
    const uint64_t magnitude = forward ? step : uint64_t(0) - step;
    int32_t before_zero_first = 0;
    int32_t before_zero_last = 0;
    if (int64_t(position) < 0) {
        if (forward && magnitude != 0) {
            const uint64_t below = uint64_t(0) - position;
            before_zero_first = int32_t(std::min<uint64_t>(count, (below + magnitude - 1) / magnitude));
        } else {
            before_zero_first = count;
        }
    } else if (!forward && int64_t(position) - int64_t(count - 1) * int64_t(magnitude) < 0) {
        const uint64_t reading_frames = position / magnitude + 1;
        before_zero_last = count - int32_t(std::min<uint64_t>(count, reading_frames));
    }
    // Tested first: they are rare, and the runs below are calls.
    const FirstFrame first_frame{double(data[0])};
    int32_t body = count - before_zero_first - before_zero_last;
    if (before_zero_first > 0) {
        position = mix_run(out, first_frame, position, step, before_zero_first, gains, ramped);
        out += 2 * before_zero_first;
    }
    if (vector_loop != nullptr && body >= SHORTEST_VECTOR_RUN && (!ramped || ramp_sums_exact(gains))) {
        const int32_t done = vector_frames(vector_loop, out, data, position, step, body, gains, ramped);
        position += uint64_t(done) * step;
        if (ramped) {
            gains.left += double(done) * gains.step_left;
            gains.right += double(done) * gains.step_right;
        }
        out += 2 * done;
        body -= done;
    }
    position = mix_run(out, Interpolated{data}, position, step, body, gains, ramped);
    out += 2 * body;
    if (before_zero_last > 0) {
        position = mix_run(out, first_frame, position, step, before_zero_last, gains, ramped);
    }
    return position;
}

// A ramp's length in frames, set by the rate, and its reciprocal as the steps use it.
struct RampLength {
    int32_t frames;
    float reciprocal;
};

// Continues a running ramp whose targets still hold; otherwise starts a new full-length one from
// the gains reached so far, or none if they are the targets already. True when it starts one.
bool update_ramp(Voice& voice, const RampLength& ramp) {
    if (voice.ramp_frames_left > 0 && voice.gain_left == voice.ramp_target_left &&
        voice.gain_right == voice.ramp_target_right) {
        return false;
    }
    voice.ramp_target_left = voice.gain_left;
    voice.ramp_target_right = voice.gain_right;
    voice.ramp_step_left = 0.0f;
    voice.ramp_step_right = 0.0f;
    voice.ramp_frames_left = 0;
    const auto ramp_step = [&](uint8_t target, uint8_t current) {
        return float(double(int32_t(target) - int32_t(current)) * double(GAIN_SCALE) * double(ramp.reciprocal));
    };
    if (voice.gain_left != voice.current_gain_left) {
        voice.ramp_step_left = ramp_step(voice.gain_left, voice.current_gain_left);
        voice.ramp_frames_left = ramp.frames;
    }
    if (voice.gain_right != voice.current_gain_right) {
        voice.ramp_step_right = ramp_step(voice.gain_right, voice.current_gain_right);
        voice.ramp_frames_left = ramp.frames;
    }
    return voice.ramp_frames_left > 0;
}

double scaled_gain(uint8_t gain) { return double(float(gain) * GAIN_SCALE); }

// Clamped rather than cut to 8 bits: a ramp toward 0 split over several segments can end just
// below -0.5, which would otherwise wrap to full gain.
uint8_t gain_reached(double scaled) {
    // 1.5 × 2^52: adding it rounds a double of magnitude below 2^51 to an integer, ties to even,
    // as nearbyint does, without the call that a segment of one frame would make every frame.
    constexpr double ROUNDING = 6755399441055744.0;
    const double rounded = scaled * 255.0 + ROUNDING;
    return uint8_t(std::clamp(rounded - ROUNDING, 0.0, 255.0));
}

// The longest segment that mix_short_segments takes: a loop of a few frames.
constexpr int32_t SHORT_SEGMENT = 4;

// units / step_units rounded up, for units from 1 to SHORT_SEGMENT × step_units, by comparisons:
// the division costs more than the frames of a segment so short.
int32_t short_segment_frames(uint64_t units, uint64_t step_units) {
    int32_t frames = 1;
    for (int32_t k = 1; k < SHORT_SEGMENT; ++k) {
        frames += units > uint64_t(k) * step_units;
    }
    return frames;
}

// A running ramp at a segment's first frame: its gains there, from those reached so far, and
// whether a segment of up to SHORT_SEGMENT frames leaves the gains reached where they are. A ramp
// too gentle to move them by half a step within so few frames keeps them for as long as it runs,
// and so, on a tiny loop, for ever; those segments then skip the rounding.
struct RampStart {
    SegmentGains gains;
    bool keeps_gains[SHORT_SEGMENT + 1];
};

RampStart ramp_start_of(const Voice& voice) {
    RampStart start{{scaled_gain(voice.current_gain_left), scaled_gain(voice.current_gain_right),
                     double(voice.ramp_step_left), double(voice.ramp_step_right)},
                    {}};
    // Summed frame by frame, as the segment sums them.
    SegmentGains reached = start.gains;
    for (bool& keeps : start.keeps_gains) {
        keeps = gain_reached(reached.left) == voice.current_gain_left &&
                gain_reached(reached.right) == voice.current_gain_right;
        reached.left += reached.step_left;
        reached.right += reached.step_right;
    }
    return start;
}

// Remainders without a division, which a position that wraps every frame or two would
// otherwise wait for every time: the direct remainder of Lemire, Kaser and Kurz, exact for every
// 32-bit dividend and divisor.
struct Divisor {
    uint64_t reciprocal;  // 2^64 / value rounded up, modulo 2^64 (0 for a value of 1)
    uint32_t value;
};

Divisor divisor_of(uint32_t value) { return {UINT64_MAX / value + 1, value}; }

uint32_t remainder(uint32_t dividend, const Divisor& divisor) {
    // The high 64 bits of fraction × value, in halves: 32-bit targets have no 128-bit product.
    const uint64_t fraction = divisor.reciprocal * dividend;
    const uint64_t low = (fraction & UINT32_MAX) * divisor.value;
    const uint64_t high = (fraction >> 32) * divisor.value;
    return uint32_t((high + (low >> 32)) >> 32);
}

// A Sample's loop as the wraps below take it, with the divisor of their remainders: the length
// for a forward loop, twice it for ping-pong (the loader's loops are below 2^31 frames), made
// once per mix_voice call.
struct Loop {
    uint32_t start;
    uint32_t length;
    Divisor divisor;
};

Loop loop_of(const Sample& sample) {
    const uint32_t period = sample.loop_mode == LOOP_PINGPONG ? 2 * sample.loop_length : sample.loop_length;
    // A Sample without loop takes no remainder.
    return {sample.loop_start, sample.loop_length, period == 0 ? Divisor{} : divisor_of(period)};
}

// Forward loop: as if loop_length were subtracted once and then again while the position is at
// or past the end, without a loop that a far position would make long. Signed: the segment can
// stop up to 2^-24 short of the end (the division drops those bits), and with a loop start of 0
// one subtraction then leaves the position just below frame 0, where it belongs; read unsigned,
// it would fold to an arbitrary place in the loop, or, for a loop length that divides 2^32,
// back to where it was, for ever.
uint64_t wrap_forward(uint64_t position, const Loop& loop) {
    const uint32_t end = loop.start + loop.length;
    uint32_t whole = whole_part(position) - loop.length;
    // Once more without a remainder where that is enough, as it is for steps below twice the
    // length: whether it is enough changes from frame to frame, and a branch would be mispredicted.
    const uint32_t once_more = whole - loop.length;
    whole = int32_t(once_more) >= int32_t(loop.start) ? once_more : whole;
    if (int32_t(whole) >= int32_t(end)) {
        whole = loop.start + remainder(whole - end, loop.divisor);
    }
    return fixed(whole, uint32_t(position));
}

// An overshoot of at least a period, less its whole periods. The period is a whole number of
// frames, so only the whole part of the overshoot changes.
uint64_t less_whole_periods(uint64_t overshoot, const Loop& loop) {
    return fixed(remainder(whole_part(overshoot), loop.divisor), uint32_t(overshoot));
}

// Ping-pong: reflects at the boundary just crossed, and at the other one where the first
// reflection overshot it. Whole back-and-forth trips of an overshoot longer than twice the loop
// are dropped first, so that no step and loop length leave the position outside the loop.
uint64_t reflect(uint64_t position, int32_t& direction, const Loop& loop) {
    const uint32_t end = loop.start + loop.length;
    const uint64_t start_at = fixed(loop.start, 0);
    const uint64_t end_at = fixed(end, 0);
    const uint64_t period = fixed(loop.length, 0) * 2;
    if (direction == DIRECTION_FORWARD) {
        const uint64_t overshoot = position - end_at;
        if (int64_t(overshoot) >= int64_t(period)) {
            position = end_at + less_whole_periods(overshoot, loop);
        }
        position = 2 * end_at - position - 1;
        direction = DIRECTION_BACKWARD;
        if (int32_t(whole_part(position)) < int32_t(loop.start)) {
            position = 2 * start_at - position - 1;
            direction = DIRECTION_FORWARD;
        }
    } else {
        const uint64_t overshoot = start_at - position;
        if (int64_t(overshoot) >= int64_t(period)) {
            position = start_at - less_whole_periods(overshoot, loop);
        }
        position = 2 * start_at - position - 1;
        direction = DIRECTION_FORWARD;
        if (int32_t(whole_part(position)) >= int32_t(end)) {
            position = 2 * end_at - position - 1;
            direction = DIRECTION_BACKWARD;
        }
    }
    return position;
}

// Whether update_ramp would leave the Voice as it is: a ramp runs on toward targets that still
// hold, or none runs, none is due and the last one's steps are cleared.
bool ramp_stays(const Voice& voice) {
    const bool targets_hold = voice.gain_left == voice.ramp_target_left && voice.gain_right == voice.ramp_target_right;
    if (voice.ramp_frames_left > 0) {
        return targets_hold;
    }
    return targets_hold && voice.current_gain_left == voice.gain_left && voice.current_gain_right == voice.gain_right &&
           voice.ramp_step_left == 0.0f && voice.ramp_step_right == 0.0f;
}

// Segments of up to SHORT_SEGMENT frames in a row, as a loop a few frames long makes them, each
// mixed as the loop in mix_voice mixes it but without what none of them needs there: the
// division for its length, a new ramp or new gains reached, the vector loop. Stops before the
// first segment that needs more (a longer one, the call's last, one that a ramp cuts or whose
// gains move, one that reads below frame 0), which mix_voice's loop then takes. Returns the frames
// mixed.
int32_t mix_short_segments(Voice& voice, float* out, int32_t frames, uint64_t& position, uint64_t step,
                           const Loop& loop, const SegmentGains& steady, const RampStart& ramp_start) {
    static_assert(SHORT_SEGMENT < SHORTEST_VECTOR_RUN, "mix_segment would run these through the vector loop");
    const Sample& sample = *voice.sample;
    const bool loops = sample.data != nullptr && sample.loop_length != 0 &&
                       (sample.loop_mode == LOOP_FORWARD || sample.loop_mode == LOOP_PINGPONG);
    // Below a SHORT_SEGMENT-th of the reach, the step keeps the distances of short segments within
    // it, where mix_voice divides.
    if (!loops || step >= fixed(REACHABLE_DISTANCE / SHORT_SEGMENT, 0) || !ramp_stays(voice)) {
        return 0;
    }
    const uint64_t start_at = fixed(sample.loop_start, 0);
    const uint64_t end_at = fixed(sample.loop_start + sample.loop_length, 0);
    const uint64_t step_units = step >> 8;
    const bool ramped = voice.ramp_frames_left > 0;
    const bool silent = out == nullptr || (!ramped && steady.left == 0.0 && steady.right == 0.0);
    const SegmentGains first_gains = ramped ? ramp_start.gains : steady;
    // Steady gains stay, and no ramp cuts their segments.
    int32_t ramp_frames_left = ramped ? voice.ramp_frames_left : INT32_MAX;
    bool keeps_gains[SHORT_SEGMENT + 1];
    for (int32_t frames_mixed = 0; frames_mixed <= SHORT_SEGMENT; ++frames_mixed) {
        keeps_gains[frames_mixed] = !ramped || ramp_start.keeps_gains[frames_mixed];
    }
    int32_t direction = voice.direction;
    uint64_t at = position;
    int32_t done = 0;
    while (done < frames) {
        const bool forward = direction != DIRECTION_BACKWARD;
        const uint64_t units = (forward ? end_at - at : at - start_at) >> 8;
        // 1 to SHORT_SEGMENT × step_units: neither at nor past the boundary (where the distance is
        // 0 or, read unsigned, far off), and reached within SHORT_SEGMENT frames, counted in the
        // units that mix_voice divides.
        if (units - 1 >= SHORT_SEGMENT * step_units) {
            break;
        }
        const int32_t count = short_segment_frames(units, step_units);
        const uint64_t signed_step = forward ? step : uint64_t(0) - step;
        const uint64_t lowest_read = forward ? at : at + uint64_t(count - 1) * signed_step;
        if (count > frames - done || int64_t(lowest_read) < 0 || ramp_frames_left < count || !keeps_gains[count]) {
            break;
        }
        if (silent) {
            // A ramp in these segments keeps its gains: nothing to sum without frames.
            at += uint64_t(count) * signed_step;
        } else if (count == 1) {
            // Every segment, at a step longer than the loop: its one frame takes the first gains.
            add_frame(out + 2 * done, Interpolated{sample.data}(at), first_gains.left, first_gains.right);
            at += signed_step;
        } else {
            // Steady gains have steps of 0, which leave them as they are: the same products as
            // mix_constant's.
            SegmentGains gains = first_gains;
            at = mix_ramped(out + 2 * done, Interpolated{sample.data}, at, signed_step, count, gains);
        }
        ramp_frames_left -= count;
        at = sample.loop_mode == LOOP_PINGPONG ? reflect(at, direction, loop) : wrap_forward(at, loop);
        done += count;
    }
    if (ramped) {
        voice.ramp_frames_left = ramp_frames_left;
    }
    voice.direction = direction;
    position = at;
    return done;
}

void mix_voice(Voice& voice, float* out, int32_t frames_left, const RampLength& ramp, VectorFrameLoop vector_loop) {
    const Sample& sample = *voice.sample;
    const uint32_t end = sample.loop_start + sample.loop_length;
    const uint64_t step = fixed(uint32_t(voice.step_int), voice.step_frac);
    const uint64_t step_units = step >> 8;
    uint64_t position = fixed(voice.position_int, voice.position_frac);
    // The segments' gains at their first frame, kept from one segment to the next and rebuilt
    // only when a ramp starts or the gains it has reached move: a short segment then reads them
    // from stores made long before, not from ones still under way.
    const SegmentGains steady{scaled_gain(voice.gain_left), scaled_gain(voice.gain_right), 0.0, 0.0};
    RampStart ramp_start = voice.ramp_frames_left > 0 ? ramp_start_of(voice) : RampStart{};
    const Loop loop = loop_of(sample);
    for (;;) {
        const int32_t short_frames =
            mix_short_segments(voice, out, frames_left, position, step, loop, steady, ramp_start);
        out = frames_on(out, short_frames);
        frames_left -= short_frames;
        if (frames_left == 0) {
            break;
        }
        const bool forward = voice.direction != DIRECTION_BACKWARD;
        int32_t count = frames_left;
        bool at_boundary = false;
        if (sample.data == nullptr) {
            // The shared silent sample: nothing to read, it ends at once.
            count = 0;
            at_boundary = true;
        } else {
            const uint64_t distance = forward ? fixed(end, 0) - position : position - fixed(sample.loop_start, 0);
            if (((uint64_t(0) - distance) >> 32) < REACHABLE_DISTANCE) {
                // At or just past the boundary already. The division below drops the low bits of
                // both operands and can count one frame more than it takes to pass; a ramp that
                // ends on that frame cuts the segment there, and read as unsigned, the distance
                // from beyond the boundary would look out of reach, so the voice would play on
                // out of its loop and past the end of its Sample.
                count = 0;
                at_boundary = true;
            } else if ((distance >> 32) < REACHABLE_DISTANCE && step_units != 0) {
                const uint64_t units = distance >> 8;
                const uint64_t frames_to_end = units - 1 < SHORT_SEGMENT * step_units
                                                   ? uint64_t(short_segment_frames(units, step_units))
                                                   : (units + step_units - 1) / step_units;
                if (frames_to_end <= uint64_t(count)) {
                    count = int32_t(frames_to_end);
                    at_boundary = true;
                }
            }
        }

        if (update_ramp(voice, ramp)) {
            ramp_start = ramp_start_of(voice);
        }
        const bool ramped = voice.ramp_frames_left > 0;
        bool cut_by_ramp = false;
        if (ramped && voice.ramp_frames_left < count) {
            count = voice.ramp_frames_left;
            cut_by_ramp = true;
            at_boundary = false;
        }

        SegmentGains gains = ramped ? ramp_start.gains : steady;
        if (count > 0) {
            position = mix_segment(vector_loop, out, sample.data, position, forward ? step : uint64_t(0) - step,
                                   forward, count, gains, ramped);
        }
        if (ramped) {
            if (count > SHORT_SEGMENT || !ramp_start.keeps_gains[count]) {
                const uint8_t reached_left = gain_reached(gains.left);
                const uint8_t reached_right = gain_reached(gains.right);
                if (reached_left != voice.current_gain_left || reached_right != voice.current_gain_right) {
                    voice.current_gain_left = reached_left;
                    voice.current_gain_right = reached_right;
                    ramp_start = ramp_start_of(voice);
                }
            }
            voice.ramp_frames_left -= count;
        }

        if (at_boundary) {
            // A loop needs data and a length; anything else ends like a Sample without loop.
            const bool loops = sample.data != nullptr && sample.loop_length != 0;
            if (loops && sample.loop_mode == LOOP_FORWARD) {
                position = wrap_forward(position, loop);
            } else if (loops && sample.loop_mode == LOOP_PINGPONG) {
                position = reflect(position, voice.direction, loop);
            } else {
                voice.sample = nullptr;
                voice.position_int = 0;
                voice.position_frac = 0;
                return;
            }
        } else if (!cut_by_ramp) {
            break;
        }
        out = frames_on(out, count);
        frames_left -= count;
        if (frames_left == 0) {
            break;
        }
    }
    voice.position_int = whole_part(position);
    voice.position_frac = uint32_t(position);
}

}  // namespace

void mix_voices(float* out, Voice* voices, int32_t count, int32_t frames, int32_t ramp_length) {
    if (frames <= 0) {
        return;
    }
    const RampLength ramp{ramp_length, 1.0f / float(ramp_length)};
    const VectorFrameLoop vector_loop = vector_loop_of(mixer_path());
    for (Voice* voice = voices; voice != voices + count; ++voice) {
        if (voice->sample != nullptr) {
            mix_voice(*voice, voice->muted ? nullptr : out, frames, ramp, vector_loop);
        }
    }
}

const char* mixer_path_name(MixPath path) {
    switch (path) {
        case MixPath::scalar: return "scalar";
        case MixPath::sse2: return "sse2";
        case MixPath::avx2: return "avx2";
        case MixPath::avx512_gather: return "avx512_gather";
        case MixPath::avx512_broadcast: return "avx512_broadcast";
    }
    return "?";
}

bool mixer_path_runs(MixPath path) { return cpu_runs(path); }

bool mixer_use_path(MixPath path) {
    if (!mixer_path_runs(path)) {
        return false;
    }
    forced_path = path;
    return true;
}

MixPath mixer_path() { return forced_path ? *forced_path : timed_path(); }

void write_pcm16(int16_t* pcm, const float* mix, int32_t values) {
    if (values <= 0 || pcm == nullptr || mix == nullptr) {
        return;
    }
    int32_t i = 0;
#ifdef MIXER_VECTOR_PATHS
    // The conversion rounds as the scalar loop below does: to nearest, ties to even.
    const __m128 low = _mm_set1_ps(-32768.0f);
    const __m128 high = _mm_set1_ps(32767.0f);
    for (; i + 8 <= values; i += 8) {
        const __m128 first = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(mix + i), low), high);
        const __m128 second = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(mix + i + 4), low), high);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pcm + i),
                         _mm_packs_epi32(_mm_cvtps_epi32(first), _mm_cvtps_epi32(second)));
    }
#endif
    // 1.5 × 2^23: a float in -2^22..2^22 plus this has no fraction bits left, so the addition
    // rounds it to an integer, ties to even. Clamping first keeps every value in that range.
    constexpr float ROUNDING = 12582912.0f;
    for (; i < values; ++i) {
        // Named, so that it is rounded to float even where sums are kept wider.
        const float rounded = std::min(std::max(mix[i], -32768.0f), 32767.0f) + ROUNDING;
        pcm[i] = int16_t(rounded - ROUNDING);
    }
}

}  // namespace reel
