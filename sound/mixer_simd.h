// The mixer's frame loop, several frames at a time: lane k of each vector works on one frame of
// a group of `WIDTH`, and every output value comes out the same bit for bit as from the scalar
// loops in mixer.cpp. Written once over the vector width; a translation unit that includes this
// supplies the few operations that differ between instruction sets (`Lanes`) and instantiates the
// loop for them. Everything here has internal linkage, so that no copy built for one instruction
// set can stand in for another's at link time.
//
// The scalar loop's interpolated value a + t × 2^-32 × (b − a), for the frame pair (a, b) and
// t = position_frac, is exact in double (17 bits above the binary point, 32 below), so any exact
// way of computing it gives the same value. Here it is computed 2^32 times as large, in integers:
//   (b − a) × (t − 2^31) + (a + b) × 2^31,
// two products of signed 32-bit values, below 2^48 in magnitude, which a double also holds
// exactly; t − 2^31 is position_frac with its top bit flipped, read as signed. The gains are taken
// 2^-32 times as large, which is exact as well, so each product with them rounds the same real
// number as the scalar loop's product does, once.
#pragma once

#include <cstdint>
#include <cstring>

#include "sound/mixer_paths.h"

namespace reel {

namespace {

// The 64 bits at a 32.32 position's frame: that frame and the next in the low 32 bits.
inline int64_t frames_at(const int16_t* data, uint64_t position) {
    int64_t bits;
    std::memcpy(&bits, data + uint32_t(position >> 32), sizeof bits);
    return bits;
}

// Two's complement conversion by way of a double whose low mantissa bits are the value:
// 1.5 × 2^52 + x has an exact double for |x| < 2^51, and its bits are those of 1.5 × 2^52 plus x.
constexpr int64_t CONVERSION_BITS = 0x4338000000000000;

// Lanes supplies:
// - WIDTH, Doubles (WIDTH doubles), Bits (WIDTH int64 lanes, with + − × ^) and FRAME[k], the
//   frame of the group that lane k works on, chosen so that interleave_low and interleave_high
//   below give the frames in buffer order;
// - pairs(data, positions, at, offsets): in the low 32 bits of lane k, the two frames at the
//   32.32 position of lane k of `positions`, which is at + offsets[k] (each path uses the form
//   that suits it; reading 64 bits there is safe: a Sample has spare frames past its end);
// - madd(pairs, factors): in the low 32 bits of each lane, the two low int16 halves times the
//   factors' two low int16 halves, summed (the factors' upper halves are 0);
// - products(x, y): the signed products of the lanes' low 32 bits, in 64 bits;
// - doubles(bits): the lanes' int64 values, below 2^51 in magnitude, converted; load(bits):
//   WIDTH int64;
// - interleave_low(left, right) and interleave_high(left, right): left and right of the first
//   and of the second half of the group's frames, in the mix buffer's order;
// - mixed(out): WIDTH floats of the mix buffer, widened; store(out, values): back, rounded;
// - PARTIAL_GROUPS: whether it also has the forms below, for a last group that the segment's
//   frames do not fill: lanes_below(frame, n), the lanes whose frame is below n;
//   pairs(data, positions, lanes), which reads those lanes' pairs alone; mixed(out, n) and
//   store(out, values, n), which read and write the first n floats alone (none for n ≤ 0).
//
// Ramped segments use the gain left + j × step_left at the segment's frame j (the same for the
// right): that is what the scalar loop's running sum adds up to, as long as every partial sum is
// exact (ramp_sums_exact in mixer.cpp).
template <typename Lanes, bool RAMPED>
int32_t mix_frames(float* out, const int16_t* data, uint64_t& position, uint64_t step, int32_t count,
                   const SegmentGains& gains) {
    using Doubles = typename Lanes::Doubles;
    using Bits = typename Lanes::Bits;
    constexpr int WIDTH = Lanes::WIDTH;
    constexpr double VALUE_SCALE = 1.0 / 4294967296.0;
    const int32_t groups_end = count - count % WIDTH;

    // Built in registers: stored lane by lane and loaded as one vector, the positions would make
    // every call wait for the stores.
    const Bits frame = Lanes::load(Lanes::FRAME);
    Bits lane_position = frame * int64_t(step) + int64_t(position);
    uint64_t offsets[WIDTH];
    for (int k = 0; k < WIDTH; ++k) {
        offsets[k] = uint64_t(Lanes::FRAME[k]) * step;
    }
    const Bits advance = Bits{} + int64_t(WIDTH * step);
    const Bits top_fraction_bit = Bits{} + int64_t(0x80000000);
    const Bits minus_2_31 = top_fraction_bit;  // as the low 32 bits read signed
    // Each pair (a, b) times (−1, 1) and (1, 1), summed: b − a and a + b.
    const Bits difference_factors = Bits{} + int64_t(0x0001FFFF);
    const Bits sum_factors = Bits{} + int64_t(0x00010001);
    Doubles frame_number = Lanes::doubles(frame);
    const Doubles gain_left = Doubles{} + gains.left * VALUE_SCALE;
    const Doubles gain_right = Doubles{} + gains.right * VALUE_SCALE;
    const Doubles step_left = Doubles{} + gains.step_left * VALUE_SCALE;
    const Doubles step_right = Doubles{} + gains.step_right * VALUE_SCALE;

    // One group's frames, added into the 2 × WIDTH floats at `out`; for the last, partial group,
    // `floats` says how many of them are its own.
    const auto mix_group = [&](const Bits pair, const auto... floats) {
        const Bits t_less_2_31 = lane_position ^ top_fraction_bit;
        const Bits scaled = Lanes::products(Lanes::madd(pair, difference_factors), t_less_2_31) -
                            Lanes::products(Lanes::madd(pair, sum_factors), minus_2_31);
        const Doubles v = Lanes::doubles(scaled);
        Doubles left_gain = gain_left;
        Doubles right_gain = gain_right;
        if constexpr (RAMPED) {
            left_gain += frame_number * step_left;
            right_gain += frame_number * step_right;
            frame_number += double(WIDTH);
        }
        const Doubles left = v * left_gain;
        const Doubles right = v * right_gain;
        Lanes::store(out, Lanes::mixed(out, floats...) + Lanes::interleave_low(left, right), floats...);
        Lanes::store(out + WIDTH, Lanes::mixed(out + WIDTH, (floats - WIDTH)...) + Lanes::interleave_high(left, right),
                     (floats - WIDTH)...);
    };

    // Each group's pairs are read while the group before is worked on, so that the wait for
    // them overlaps its arithmetic.
    int32_t frames = 0;
    if (groups_end > 0) {
        uint64_t at = position;
        Bits pair = Lanes::pairs(data, lane_position, at, offsets);
        for (frames = WIDTH; frames < groups_end; frames += WIDTH) {
            at += WIDTH * step;
            const Bits next_position = lane_position + advance;
            const Bits next_pair = Lanes::pairs(data, next_position, at, offsets);
            mix_group(pair);
            out += 2 * WIDTH;
            lane_position = next_position;
            pair = next_pair;
        }
        mix_group(pair);
        out += 2 * WIDTH;
        lane_position += advance;
    }
    if constexpr (Lanes::PARTIAL_GROUPS) {
        if (frames < count) {
            // Lanes past the segment's last frame read nothing and write nothing.
            mix_group(Lanes::pairs(data, lane_position, Lanes::lanes_below(frame, count - frames)),
                      2 * (count - frames));
            frames = count;
        }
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

}  // namespace reel
