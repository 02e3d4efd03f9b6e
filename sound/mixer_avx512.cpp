// The vector frame loop eight frames at a time, compiled for AVX-512 (F, BW, DQ and VL), in two
// forms that differ only in how a group's eight frame pairs are read: one gather, or eight
// 64-bit broadcast loads into the lanes. Which is faster depends on the CPU (a gather is cheap on
// some and slow on others), so mixer.cpp times both.
// GCC 12's AVX-512 header starts each unmasked result from a value initialised with itself, which
// -Wmaybe-uninitialized takes for a read of an uninitialised variable.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include <algorithm>

#include "sound/mixer_paths.h"
#include "sound/mixer_simd.h"

namespace reel {

namespace {

template <bool GATHER>
struct Avx512Lanes {
    static constexpr int WIDTH = 8;
    // Unpacking works within each 128-bit quarter: frames 0 to 3 go to the quarters' first lanes.
    static constexpr int64_t FRAME[WIDTH] = {0, 4, 1, 5, 2, 6, 3, 7};
    using Doubles = __m512d;
    using Bits = __m512i;
    static constexpr bool PARTIAL_GROUPS = true;
    static __m512i pairs(const int16_t* data, __m512i positions, uint64_t at, const uint64_t* offsets) {
        if constexpr (GATHER) {
            return _mm512_i64gather_epi64(_mm512_srli_epi64(positions, 32), data, sizeof *data);
        } else {
            // Each load broadcast into its lane alone: no shuffles, and lane k's load waits for nothing.
            __m512i pairs = _mm512_set1_epi64(frames_at(data, at + offsets[0]));
            for (int k = 1; k < WIDTH; ++k) {
                pairs = _mm512_mask_set1_epi64(pairs, __mmask8(1u << k), frames_at(data, at + offsets[k]));
            }
            return pairs;
        }
    }
    // The lanes left out read nothing: past the segment there may be nothing to read. Once per
    // segment at most, so the gather serves both forms.
    static __m512i pairs(const int16_t* data, __m512i positions, __mmask8 lanes) {
        return _mm512_mask_i64gather_epi64(_mm512_setzero_si512(), lanes, _mm512_srli_epi64(positions, 32), data,
                                           sizeof *data);
    }
    static __mmask8 lanes_below(__m512i frame, int32_t n) {
        return _mm512_cmplt_epi64_mask(frame, _mm512_set1_epi64(n));
    }
    static __m512i madd(__m512i pairs, __m512i factors) { return _mm512_madd_epi16(pairs, factors); }
    static __m512i products(__m512i x, __m512i y) { return _mm512_mul_epi32(x, y); }
    static __m512d doubles(__m512i bits) { return _mm512_cvtepi64_pd(bits); }
    static __m512i load(const int64_t* bits) { return _mm512_loadu_si512(bits); }
    static __m512d interleave_low(__m512d left, __m512d right) { return _mm512_unpacklo_pd(left, right); }
    static __m512d interleave_high(__m512d left, __m512d right) { return _mm512_unpackhi_pd(left, right); }
    static __m512d mixed(const float* out) { return _mm512_cvtps_pd(_mm256_loadu_ps(out)); }
    static void store(float* out, __m512d values) { _mm256_storeu_ps(out, _mm512_cvtpd_ps(values)); }
    // The first `floats` of a half group's WIDTH floats.
    static __mmask8 first(int32_t floats) { return __mmask8((1u << std::clamp(floats, 0, WIDTH)) - 1); }
    static __m512d mixed(const float* out, int32_t floats) {
        return _mm512_cvtps_pd(_mm256_maskz_loadu_ps(first(floats), out));
    }
    static void store(float* out, __m512d values, int32_t floats) {
        _mm256_mask_storeu_ps(out, first(floats), _mm512_cvtpd_ps(values));
    }
};

}  // namespace

int32_t mix_frames_avx512_gather(float* out, const int16_t* data, uint64_t& position, uint64_t step, int32_t count,
                                 const SegmentGains& gains, bool ramped) {
    return mix_frames<Avx512Lanes<true>>(out, data, position, step, count, gains, ramped);
}

int32_t mix_frames_avx512_broadcast(float* out, const int16_t* data, uint64_t& position, uint64_t step, int32_t count,
                                    const SegmentGains& gains, bool ramped) {
    return mix_frames<Avx512Lanes<false>>(out, data, position, step, count, gains, ramped);
}

}  // namespace reel
