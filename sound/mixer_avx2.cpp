// The vector frame loop four frames at a time, compiled for AVX2.
#include <immintrin.h>

#include "sound/mixer_paths.h"
#include "sound/mixer_simd.h"

namespace reel {

namespace {

struct Avx2Lanes {
    static constexpr int WIDTH = 4;
    // Unpacking works within each 128-bit half: frames 0 and 1 go to the halves' first lanes.
    static constexpr int64_t FRAME[WIDTH] = {0, 2, 1, 3};
    using Doubles = __m256d;
    using Bits = __m256i;
    // No masked forms here, so mix_frames mixes only the largest multiple of four frames and
    // leaves the last count % 4 to the caller.
    static constexpr bool PARTIAL_GROUPS = false;
    // Four loads that broadcast, and blends: no shuffles.
    static __m256i pairs(const int16_t* data, __m256i, uint64_t at, const uint64_t* offsets) {
        // Broadcasts the 64 bits at lane k's frame pair (at + offsets[k]) into all four 64-bit
        // lanes.
        const auto lane = [&](int k) { return _mm256_set1_epi64x(frames_at(data, at + offsets[k])); };
        // Mask 0x0C takes 32-bit elements 2 and 3 (64-bit lane 1) from lane(1), 0xC0 takes lane 3
        // from lane(3), and 0xF0 takes the upper two lanes from the second blend, so lane k ends
        // up holding pair k.
        return _mm256_blend_epi32(_mm256_blend_epi32(lane(0), lane(1), 0x0C),
                                  _mm256_blend_epi32(lane(2), lane(3), 0xC0), 0xF0);
    }
    static __m256i madd(__m256i pairs, __m256i factors) { return _mm256_madd_epi16(pairs, factors); }
    static __m256i products(__m256i x, __m256i y) { return _mm256_mul_epi32(x, y); }
    static __m256d doubles(__m256i bits) {
        const __m256i conversion = _mm256_set1_epi64x(CONVERSION_BITS);
        // AVX2 has no int64-to-double conversion: adding the constant's bits and then subtracting
        // it as a double is exact because the scaled values stay below 2^51 in magnitude.
        return _mm256_sub_pd(_mm256_castsi256_pd(_mm256_add_epi64(bits, conversion)), _mm256_castsi256_pd(conversion));
    }
    static __m256i load(const int64_t* bits) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bits)); }
    static __m256d interleave_low(__m256d left, __m256d right) { return _mm256_unpacklo_pd(left, right); }
    static __m256d interleave_high(__m256d left, __m256d right) { return _mm256_unpackhi_pd(left, right); }
    static __m256d mixed(const float* out) { return _mm256_cvtps_pd(_mm_loadu_ps(out)); }
    // Narrows the four doubles back to floats with the current rounding mode.
    static void store(float* out, __m256d values) { _mm_storeu_ps(out, _mm256_cvtpd_ps(values)); }
};

}  // namespace

int32_t mix_frames_avx2(float* out, const int16_t* data, uint64_t& position, uint64_t step, int32_t count,
                        const SegmentGains& gains, bool ramped) {
    return mix_frames<Avx2Lanes>(out, data, position, step, count, gains, ramped);
}

}  // namespace reel
