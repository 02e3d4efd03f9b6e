// The constant-gain frame loop four frames at a time, compiled for AVX2.
#include <immintrin.h>

#include "sound/mixer_paths.h"
#include "sound/mixer_simd.h"

namespace {

struct Avx2Lanes {
    static constexpr int WIDTH = 4;
    using Doubles = __m256d;
    static __m128i pairs(const int16_t* data, uint64_t at, const uint64_t* offsets) {
        return _mm_setr_epi32(frame_pair(data, at), frame_pair(data, at + offsets[1]),
                              frame_pair(data, at + offsets[2]), frame_pair(data, at + offsets[3]));
    }
    static __m256d doubles(__m128i ints) { return _mm256_cvtepi32_pd(ints); }
    static __m256d gains(double left, double right) { return _mm256_setr_pd(left, right, left, right); }
    static __m256d spread_low(__m256d v) { return _mm256_permute4x64_pd(v, 0x50); }
    static __m256d spread_high(__m256d v) { return _mm256_permute4x64_pd(v, 0xFA); }
    static __m256d mixed(const float* out) { return _mm256_cvtps_pd(_mm_loadu_ps(out)); }
    static void store(float* out, __m256d values) { _mm_storeu_ps(out, _mm256_cvtpd_ps(values)); }
};

}  // namespace

int32_t mix_constant_frames_avx2(float* out, const int16_t* data, uint64_t& position, uint64_t step,
                                 int32_t count, double gain_left, double gain_right) {
    return mix_constant_frames<Avx2Lanes>(out, data, position, step, count, gain_left, gain_right);
}
