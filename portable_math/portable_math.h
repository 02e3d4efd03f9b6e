// The transcendental functions whose results become picture and sound values. They come from
// here rather than from the C library, whose last bits differ between libraries, compilers and
// CPUs, so that every build gives the same bytes. Only plain double additions and
// multiplications are used, which every supported target rounds alike (with contraction into
// fused multiply-adds off, as the build sets it). The results are correctly rounded but for a
// rare argument lying within about 2^-63 of a rounding boundary (make_tables.py gives the
// constants; the tests check every argument the project uses against an exact reference). The
// two large ones are never inlined into their callers: a file carries one copy of each.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

// Internal to each file that includes it: a library carries its own copy and no name of it can
// meet a program's own when the program links the library statically.
namespace portable {
namespace {

namespace detail {

// A value to about 106 bits as the unevaluated sum of two doubles.
struct Pair {
    double high;
    double low;
};

// a + b exactly.
inline Pair two_sum(double a, double b) {
    const double sum = a + b;
    const double b_part = sum - a;
    return {sum, (a - (sum - b_part)) + (b - b_part)};
}

// a × b exactly, by splitting each factor into halves of 26 bits (no fused multiply-add).
inline Pair two_product(double a, double b) {
    constexpr double SPLITTER = 134217729.0;  // 2^27 + 1
    const double a_scaled = SPLITTER * a;
    const double a_high = a_scaled - (a_scaled - a);
    const double a_low = a - a_high;
    const double b_scaled = SPLITTER * b;
    const double b_high = b_scaled - (b_scaled - b);
    const double b_low = b - b_high;
    const double product = a * b;
    return {product, ((a_high * b_high - product) + a_high * b_low + a_low * b_high) + a_low * b_low};
}

// 2^k for k from -1022 to 1023.
// Through memcpy: the web build's C++ library (emscripten 3.1.6) has no std::bit_cast.
inline double power_of_two(int32_t k) {
    const uint64_t bits = static_cast<uint64_t>(k + 1023) << 52;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The nearest integer to x, |x| < 2^31.
inline int32_t nearest(double x) { return static_cast<int32_t>(x < 0 ? x - 0.5 : x + 0.5); }

inline constexpr Pair LN2 = {0x1.62e42fefa39efp-1, 0x1.abc9e3b39803fp-56};

// 2^(x + x_low) for a small x_low, the rounding error of a product that made x.
[[gnu::noinline]] inline double exp2_of_pair(double x, double x_low) {
    // 2^(j/32), j = 0 .. 31.
    static constexpr Pair POWERS[32] = {
        {0x1.0000000000000p+0, 0x0.0p+0},
        {0x1.059b0d3158574p+0, 0x1.d73e2a475b465p-55},
        {0x1.0b5586cf9890fp+0, 0x1.8a62e4adc610bp-54},
        {0x1.11301d0125b51p+0, -0x1.6c51039449b3ap-54},
        {0x1.172b83c7d517bp+0, -0x1.19041b9d78a76p-55},
        {0x1.1d4873168b9aap+0, 0x1.e016e00a2643cp-54},
        {0x1.2387a6e756238p+0, 0x1.9b07eb6c70573p-54},
        {0x1.29e9df51fdee1p+0, 0x1.612e8afad1255p-55},
        {0x1.306fe0a31b715p+0, 0x1.6f46ad23182e4p-55},
        {0x1.371a7373aa9cbp+0, -0x1.63aeabf42eae2p-54},
        {0x1.3dea64c123422p+0, 0x1.ada0911f09ebcp-55},
        {0x1.44e086061892dp+0, 0x1.89b7a04ef80d0p-59},
        {0x1.4bfdad5362a27p+0, 0x1.d4397afec42e2p-56},
        {0x1.5342b569d4f82p+0, -0x1.07abe1db13cadp-55},
        {0x1.5ab07dd485429p+0, 0x1.6324c054647adp-54},
        {0x1.6247eb03a5585p+0, -0x1.383c17e40b497p-54},
        {0x1.6a09e667f3bcdp+0, -0x1.bdd3413b26456p-54},
        {0x1.71f75e8ec5f74p+0, -0x1.16e4786887a99p-55},
        {0x1.7a11473eb0187p+0, -0x1.41577ee04992fp-55},
        {0x1.82589994cce13p+0, -0x1.d4c1dd41532d8p-54},
        {0x1.8ace5422aa0dbp+0, 0x1.6e9f156864b27p-54},
        {0x1.93737b0cdc5e5p+0, -0x1.75fc781b57ebcp-57},
        {0x1.9c49182a3f090p+0, 0x1.c7c46b071f2bep-56},
        {0x1.a5503b23e255dp+0, -0x1.d2f6edb8d41e1p-54},
        {0x1.ae89f995ad3adp+0, 0x1.7a1cd345dcc81p-54},
        {0x1.b7f76f2fb5e47p+0, -0x1.5584f7e54ac3bp-56},
        {0x1.c199bdd85529cp+0, 0x1.11065895048ddp-55},
        {0x1.cb720dcef9069p+0, 0x1.503cbd1e949dbp-56},
        {0x1.d5818dcfba487p+0, 0x1.2ed02d75b3707p-55},
        {0x1.dfc97337b9b5fp+0, -0x1.1a5cd4f184b5cp-54},
        {0x1.ea4afa2a490dap+0, -0x1.e9c23179c2893p-54},
        {0x1.f50765b6e4540p+0, 0x1.9d3e12dd8a18bp-54},
    };
    if (x != x) return x;
    if (x >= 1024) return std::numeric_limits<double>::infinity();
    if (x < -1075) return 0;
    // x = k + j/32 + r with |r| <= 1/64; r is exact (x and j/32 share the low bits that matter).
    const int32_t m = nearest(x * 32);
    const int32_t k = m >> 5;
    const Pair& power = POWERS[m & 31];
    const double r = x - m / 32.0;
    // t = r ln 2, |t| < 0.011, to about 106 bits; e^t - 1 = t + q.
    const Pair product = two_product(r, LN2.high);
    // Normalised, so that q, computed from the high part alone, misses nothing of the low one.
    const Pair t = two_sum(product.high, product.low + r * LN2.low + x_low * LN2.high);
    const double h = t.high;
    const double q =
        h * h *
        (1 / 2.0 + h * (1 / 6.0 + h * (1 / 24.0 + h * (1 / 120.0 + h * (1 / 720.0 + h * (1 / 5040.0 + h / 40320.0))))));
    const Pair p = two_sum(t.high, t.low + q);
    // 2^(j/32) (1 + p): the large terms exactly, the small ones rounded below the result's last bit.
    const Pair scaled = two_product(power.high, p.high);
    const Pair sum = two_sum(power.high, scaled.high);
    const double small = sum.low + scaled.low + power.high * p.low + power.low + power.low * p.high;
    const double mantissa = sum.high + small;
    if (k > 1023) return mantissa * power_of_two(1023) * power_of_two(k - 1023);
    if (k < -1022) return mantissa * power_of_two(k + 64) * power_of_two(-64);
    return mantissa * power_of_two(k);
}

}  // namespace detail

// 2^x. Overflows to infinity from x >= 1024; below -1022 the results are subnormal, rounded
// twice, and 0 from x < -1075.
inline double exp2(double x) { return detail::exp2_of_pair(x, 0); }

// 10^x, as exp2 does it; the product x log2 10 is carried to about 106 bits.
inline double exp10(double x) {
    using namespace detail;
    constexpr Pair LOG2_10 = {0x1.a934f0979a371p+1, 0x1.7f2495fb7fa6dp-53};
    const Pair product = two_product(x, LOG2_10.high);
    return exp2_of_pair(product.high, product.low + x * LOG2_10.low);
}

// sin x for |x| <= 2^20 (the reduction by pi/2 is exact that far); NaN beyond, and for an
// infinite or NaN x.
[[gnu::noinline]] inline double sin(double x) {
    using namespace detail;
    // sin(j/32) and cos(j/32), j = 0 .. 25: the reduced argument is at most pi/4.
    static constexpr Pair SINES_AND_COSINES[26][2] = {
        {{0x0.0p+0, 0x0.0p+0}, {0x1.0000000000000p+0, 0x0.0p+0}},
        {{0x1.ffeaaaeeee86fp-6, -0x1.cd406fb224ae2p-60}, {0x1.ffc00155527d3p-1, -0x1.3b54492d89b5bp-55}},
        {{0x1.ffaaaeeed4edbp-5, -0x1.2d16d32684b69p-59}, {0x1.ff0015549f4d3p-1, 0x1.328387b99426fp-55}},
        {{0x1.7f701032550e4p-4, 0x1.afc2d1800501ap-60}, {0x1.fdc06bf7e6b9bp-1, 0x1.31902b535f8dbp-55}},
        {{0x1.feaaeee86ee36p-4, -0x1.afcb2bcc6f03bp-59}, {0x1.fc015527d5bd3p-1, 0x1.b68f35094efb8p-55}},
        {{0x1.3eb312c5d66cbp-3, 0x1.47d666b66cb91p-57}, {0x1.f9c340a7cc428p-1, 0x1.c5b6b063b7462p-55}},
        {{0x1.7dc102fbaf2b5p-3, 0x1.5ab50e23c97c3p-59}, {0x1.f706bdf9ece1cp-1, -0x1.698c80c36dcb4p-55}},
        {{0x1.bc6f84edc6199p-3, 0x1.9c1a56a7b0cabp-57}, {0x1.f3cc7c3b3d16ep-1, -0x1.21a3ad28a3494p-57}},
        {{0x1.faaeed4f31577p-3, -0x1.15d88508e32b8p-57}, {0x1.f01549f7deea1p-1, 0x1.d3c1e99e5cafdp-55}},
        {{0x1.1c37d64c6b876p-2, 0x1.46076fe0dcff4p-56}, {0x1.ebe214f76efa8p-1, -0x1.02f9f12ba543ep-55}},
        {{0x1.3ad129769d3d8p-2, 0x1.03d550487839ap-63}, {0x1.e733ea0193d40p-1, -0x1.6428b3546ce13p-55}},
        {{0x1.591bc9fa2f597p-2, 0x1.7c74bac3fe0cbp-57}, {0x1.e20bf49acd6c1p-1, -0x1.660aec7ef636bp-58}},
        {{0x1.7710255764214p-2, -0x1.6ead7314bb6cep-57}, {0x1.dc6b7eb995912p-1, 0x1.4b364776dcd35p-58}},
        {{0x1.94a6be9f546c5p-2, -0x1.69ce13e683f58p-56}, {0x1.d653f073e4040p-1, -0x1.76236434bec37p-55}},
        {{0x1.b1d8305321617p-2, -0x1.ae242cb99f519p-56}, {0x1.cfc6cfa52ad9fp-1, 0x1.8b5b5508f2a0dp-55}},
        {{0x1.ce9d2e3d4a51fp-2, -0x1.2fc8a12dae298p-57}, {0x1.c8c5bf8ce1a84p-1, 0x1.ab3d1a1590123p-56}},
        {{0x1.eaee8744b05f0p-2, -0x1.789b43c9b027dp-58}, {0x1.c1528065b7d50p-1, -0x1.892111312e828p-55}},
        {{0x1.0362939c69955p-1, -0x1.2d8cd78397b01p-55}, {0x1.b96eeef58840ep-1, 0x1.45a3cc78fade0p-58}},
        {{0x1.110d0c4b69c3bp-1, 0x1.d918998809981p-55}, {0x1.b11d04162a4c6p-1, 0x1.1dd561efbc0c2p-56}},
        {{0x1.1e7343236574cp-1, 0x1.22a3fa4f41d5ap-56}, {0x1.a85ed4373e02dp-1, 0x1.9be06385ec792p-57}},
        {{0x1.2b91dea88421ep-1, -0x1.fa371db216ab0p-55}, {0x1.9f368ed912f85p-1, -0x1.1d200c5791606p-55}},
        {{0x1.386597456282bp-1, -0x1.10fada93b07a8p-56}, {0x1.95a67e00cb1fdp-1, -0x1.0befda21f862dp-55}},
        {{0x1.44eb381cf386bp-1, -0x1.3ed6c1e6a5505p-55}, {0x1.8bb105a5dc900p-1, 0x1.863e03e9474c1p-55}},
        {{0x1.511f9fd7b351cp-1, -0x1.5c0e861c48831p-55}, {0x1.8158a31916d5dp-1, -0x1.de8b90b8228dep-57}},
        {{0x1.5cffc16bf8f0dp-1, 0x1.96cb370eb578ap-55}, {0x1.769fec655211fp-1, -0x1.827d5cf8c68c5p-57}},
        {{0x1.6888a4e134b2fp-1, -0x1.6b7d37644d5e6p-55}, {0x1.6b898fa9efb5dp-1, 0x1.15ac786ccf4b2p-56}},
    };
    // pi/2 in parts of 33 bits, so that k times each is exact for k < 2^20, then the rest.
    constexpr double HALF_PI_1 = 0x1.921fb54400000p+0;
    constexpr double HALF_PI_2 = 0x1.0b4611a600000p-34;
    constexpr double HALF_PI_3 = 0x1.3198a2e037073p-69;
    constexpr double TWO_OVER_PI = 0x1.45f306dc9c883p-1;

    const double size = x < 0 ? -x : x;
    if (!(size <= 0x1p20)) return std::numeric_limits<double>::quiet_NaN();
    // Below 2^-26 the cube term lies beyond the last bit (and sin of a zero keeps its sign).
    if (size < 0x1p-26) return x;
    // size = k pi/2 + r, |r| <= pi/4, to about 106 bits.
    const int32_t k = nearest(size * TWO_OVER_PI);
    Pair r = two_sum(size - k * HALF_PI_1, -(k * HALF_PI_2));
    r = two_sum(r.high, r.low - k * HALF_PI_3);
    bool negative = x < 0;
    // sin(size) is, by quadrant, sin r, cos r, -sin r, -cos r; sin(-r) = -sin r, cos(-r) = cos r.
    const bool cosine = k & 1;
    if (k & 2) negative = !negative;
    if (r.high < 0) {
        r = {-r.high, -r.low};
        if (!cosine) negative = !negative;
    }
    // r = j/32 + b with |b| <= 1/64: sin(j/32 + b) = S (1 + c) + C (b + s) and
    // cos(j/32 + b) = C (1 + c) - S (b + s), with s = sin b - b and c = cos b - 1 small.
    const int32_t j = nearest(r.high * 32);
    const double b = r.high - j / 32.0;
    const double b2 = b * b;
    const double s = b * b2 * (-1 / 6.0 + b2 * (1 / 120.0 - b2 / 5040.0)) + r.low;
    const double c = b2 * (-1 / 2.0 + b2 * (1 / 24.0 + b2 * (-1 / 720.0 + b2 / 40320.0))) - b * r.low;
    const Pair& sine = SINES_AND_COSINES[j][0];
    const Pair& cosine_value = SINES_AND_COSINES[j][1];
    const Pair a = cosine ? cosine_value : sine;
    const Pair d = cosine ? Pair{-sine.high, -sine.low} : cosine_value;
    const Pair product = two_product(d.high, b);
    const Pair sum = two_sum(a.high, product.high);
    const double small = sum.low + product.low + a.low + a.high * c + d.high * s + d.low * b + a.low * c;
    const double result = sum.high + small;
    return negative ? -result : result;
}

}  // namespace
}  // namespace portable
