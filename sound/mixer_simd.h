// The mixer's frame loop, several frames at a time: lane k of each vector works on one frame of
// a group of `WIDTH`, with the same operations in the same order as the scalar loops in
// mixer.cpp, so that every output value is the same bit for bit. Written once over the vector
// width; a translation unit that includes this supplies the few operations that differ between
// instruction sets (`Lanes`) and instantiates the loop for them. Everything here has internal
// linkage, so that no copy built for one instruction set can stand in for another's at link time.
#pragma once

#include <cstdint>
#include <cstring>

#include "sound/mixer_paths.h"

namespace {

// A frame and the next one sit side by side: one 32-bit load brings both, the first in the low
// half.
inline int32_t frame_pair(const int16_t* data, uint64_t position) {
    int32_t bits;
    std::memcpy(&bits, data + uint32_t(position >> 32), sizeof bits);
    return bits;
}

// Lanes supplies:
// - WIDTH, Doubles (WIDTH doubles), Bits (WIDTH int64 lanes, with + & |) and FRAME[k], the
//   frame of the group that lane k works on, chosen so that interleave_low and interleave_high
//   below give the frames in buffer order;
// - Ints (at least WIDTH int32 lanes); pairs(data, at, offsets): the frame pairs at
//   at + offsets[k], in int32 lane k; ints(value): value in every lane; madd(pairs, factors):
//   each pair's two int16 halves times the factors' two int16 halves, summed;
// - doubles(ints): the low WIDTH int32 lanes, converted; load(values): WIDTH doubles;
//   load(bits): WIDTH int64; as_doubles(bits): the same bits read as doubles;
// - interleave_low(left, right) and interleave_high(left, right): left and right of the first
//   and of the second half of the group's frames, in the mix buffer's order;
// - mixed(out): WIDTH floats of the mix buffer, widened; store(out, values): back, rounded.
//
// Ramped segments use the gain left + j × step_left at the segment's frame j (the same for the
// right): that is what the scalar loop's running sum adds up to, as long as every partial sum is
// exact (ramp_sums_exact in mixer.cpp).
template <typename Lanes, bool RAMPED>
int32_t mix_frames(float* out, const int16_t* data, uint64_t& position, uint64_t step, int32_t count,
                   const SegmentGains& gains) {
    using Doubles = typename Lanes::Doubles;
    constexpr int WIDTH = Lanes::WIDTH;
    const int32_t frames = count - count % WIDTH;

    // The interpolation a + t × (b − a), t = position_frac × 2^-32, needs at most 17 bits above
    // the binary point and 32 below: a double holds it, and each of its steps, exactly, and so
    // does (2a − b) + (1 + t) × (b − a), which is computed here. 1 + t is the double whose
    // fraction bits are position_frac followed by 20 zeros: it moves on by integer additions
    // with the carry out of position_frac dropped, which costs the loop no conversion and no
    // long chain from one group to the next.
    constexpr int FRACTION_SHIFT = 20;
    constexpr int64_t FRACTION_BITS = int64_t(0xFFFFFFFF) << FRACTION_SHIFT;
    constexpr int64_t ONE_BITS = 0x3FF0000000000000;
    uint64_t offsets[WIDTH];
    int64_t fractions[WIDTH];
    double frame_numbers[WIDTH];
    for (int k = 0; k < WIDTH; ++k) {
        offsets[k] = uint64_t(Lanes::FRAME[k]) * step;
        fractions[k] = int64_t(uint32_t(position + offsets[k])) << FRACTION_SHIFT;
        frame_numbers[k] = Lanes::FRAME[k];
    }
    typename Lanes::Bits fraction = Lanes::load(fractions);
    const auto fraction_advance = typename Lanes::Bits{} + (int64_t(uint32_t(step * WIDTH)) << FRACTION_SHIFT);
    Doubles frame_number = Lanes::load(frame_numbers);
    const Doubles gain_left = Doubles{} + gains.left;
    const Doubles gain_right = Doubles{} + gains.right;
    const Doubles step_left = Doubles{} + gains.step_left;
    const Doubles step_right = Doubles{} + gains.step_right;
    // Each pair (a, b) times (2, -1) and (-1, 1), summed per pair: 2a − b and b − a.
    const typename Lanes::Ints twice_first_less_second = Lanes::ints(int32_t(0xFFFF0002));
    const typename Lanes::Ints second_less_first = Lanes::ints(0x0001FFFF);

    uint64_t at = position;
    for (int32_t i = 0; i < frames; i += WIDTH, out += 2 * WIDTH, at += WIDTH * step) {
        const typename Lanes::Ints pair = Lanes::pairs(data, at, offsets);
        const Doubles base = Lanes::doubles(Lanes::madd(pair, twice_first_less_second));
        const Doubles difference = Lanes::doubles(Lanes::madd(pair, second_less_first));
        const Doubles v = base + Lanes::as_doubles(fraction | ONE_BITS) * difference;
        fraction = (fraction + fraction_advance) & FRACTION_BITS;

        Doubles left_gain = gain_left;
        Doubles right_gain = gain_right;
        if constexpr (RAMPED) {
            left_gain += frame_number * step_left;
            right_gain += frame_number * step_right;
            frame_number += double(WIDTH);
        }
        const Doubles left = v * left_gain;
        const Doubles right = v * right_gain;
        Lanes::store(out, Lanes::mixed(out) + Lanes::interleave_low(left, right));
        Lanes::store(out + WIDTH, Lanes::mixed(out + WIDTH) + Lanes::interleave_high(left, right));
    }
    position += uint64_t(frames) * step;
    return frames;
}

template <typename Lanes>
int32_t mix_frames(float* out, const int16_t* data, uint64_t& position, uint64_t step, int32_t count,
                   const SegmentGains& gains, bool ramped) {
    return ramped ? mix_frames<Lanes, true>(out, data, position, step, count, gains)
                  : mix_frames<Lanes, false>(out, data, position, step, count, gains);
}

}  // namespace
