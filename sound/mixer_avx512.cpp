// The vector frame loop eight frames at a time, compiled for AVX-512 (F, BW, DQ and VL).
// GCC 12's AVX-512 header starts each unmasked result from a value initialised with itself, which
// -Wmaybe-uninitialized takes for a read of an uninitialised variable.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include <algorithm>

#include "sound/mixer_paths.h"
#include "sound/mixer_simd.h"

namespace reel {

namespace {

struct Avx512Lanes {
    static constexpr int WIDTH = 8;
    // Unpacking works within each 128-bit quarter: frames 0 to 3 go to the quarters' first lanes.
    static constexpr int64_t FRAME[WIDTH] = {0, 4, 1, 5, 2, 6, 3, 7};
    using Doubles = __m512d;
    using Bits = __m512i;
    static constexpr bool PARTIAL_GROUPS = true;
    // One gather at the lanes' whole frames.
    static __m512i pairs(const int16_t* data, __m512i positions, uint64_t, const uint64_t*) {
        return _mm512_i64gather_epi64(_mm512_srli_epi64(positions, 32), data, sizeof *data);
    }
    // The lanes left out read nothing: past the segment there may be nothing to read.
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

int32_t mix_frames_avx512(float* out, const int16_t* data, uint64_t& position, uint64_t step, int32_t count,
                          const SegmentGains& gains, bool ramped) {
    return mix_frames<Avx512Lanes>(out, data, position, step, count, gains, ramped);
}

}  // namespace reel
