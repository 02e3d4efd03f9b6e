// The mixer's frame loop for a segment with constant gains, several frames at a time: lane k of
// each vector works on frame k of a group of `WIDTH`, with the same operations in the same order
// as the scalar loop in mixer.cpp, so that every output value is the same bit for bit. Written
// once over the vector width; a translation unit that includes this supplies the few operations
// that differ between instruction sets (`Lanes`) and instantiates the loop for them. Everything
// here has internal linkage, so that no copy built for one instruction set can stand in for
// another's at link time.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace {

// A frame and the next one sit side by side: one 32-bit load brings both, the first in the low
// half.
inline int32_t frame_pair(const int16_t* data, uint64_t position) {
    int32_t bits;
    std::memcpy(&bits, data + uint32_t(position >> 32), sizeof bits);
    return bits;
}

// Lanes supplies: WIDTH (frames per step), Doubles (WIDTH doubles), pairs(data, positions)
// (the frame pairs at WIDTH positions, lane k in int32 lane k), doubles(ints) (the low WIDTH
// int32 lanes, converted), gains(left, right) (left, right, left, ...), spread_low(v) and
// spread_high(v) (each value of the low or high half of the lanes twice, for the left and right
// of its frame), and mixed(out) / store(out, doubles) (WIDTH floats of the mix buffer, widened;
// and back, rounded to float).
template <typename Lanes>
int32_t mix_constant_frames(float* out, const int16_t* data, uint64_t& position, uint64_t step,
                            int32_t count, double gain_left, double gain_right) {
    constexpr int WIDTH = Lanes::WIDTH;
    constexpr double POSITION_UNIT = 1.0 / 4294967296.0;
    const int32_t frames = count - count % WIDTH;

    uint64_t offsets[WIDTH];
    alignas(16) int32_t fractions[4] = {};
    for (int k = 0; k < WIDTH; ++k) {
        offsets[k] = uint64_t(k) * step;
        // The top bit flipped, so that the fraction converts as a signed number.
        fractions[k] = int32_t(uint32_t(position + offsets[k]) ^ 0x80000000u);
    }
    __m128i fraction = _mm_load_si128(reinterpret_cast<const __m128i*>(fractions));
    // The low 32 bits of a sum depend on the low 32 bits of its terms only.
    const __m128i fraction_advance = _mm_set1_epi32(int32_t(uint32_t(step) * uint32_t(WIDTH)));
    const typename Lanes::Doubles gains = Lanes::gains(gain_left, gain_right);
    const __m128i take_first = _mm_set1_epi32(1);
    const __m128i subtract_first = _mm_set1_epi32(0x0001FFFF);

    uint64_t at = position;
    for (int32_t i = 0; i < frames; i += WIDTH, out += 2 * WIDTH, at += WIDTH * step) {
        const __m128i pair = Lanes::pairs(data, at, offsets);
        // Each pair times (1, 0) and (-1, 1), summed per pair: the first frame, and the second
        // one minus the first, exactly.
        const __m128i first = _mm_madd_epi16(pair, take_first);
        const __m128i difference = _mm_madd_epi16(pair, subtract_first);
        // Exact: the biased fraction plus 2^31 is the fraction, and the scale a power of two.
        const auto t = (Lanes::doubles(fraction) + 2147483648.0) * POSITION_UNIT;
        const auto v = Lanes::doubles(first) + t * Lanes::doubles(difference);
        fraction = _mm_add_epi32(fraction, fraction_advance);
        Lanes::store(out, Lanes::mixed(out) + Lanes::spread_low(v) * gains);
        Lanes::store(out + WIDTH, Lanes::mixed(out + WIDTH) + Lanes::spread_high(v) * gains);
    }
    position += uint64_t(frames) * step;
    return frames;
}

}  // namespace
