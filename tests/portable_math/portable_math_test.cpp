// The portable functions against the C library's and against exact values: every argument the
// engine and the picture use derives the integer it derived with the C library's functions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "portable_math/portable_math.h"
#include "records/records.h"
#include "replay/channel_tick.h"
#include "sound/voice.h"
#include "tests/portable_math/domains.h"

namespace {

using exact_domains::Domain;

// Units in the last place between a and b, 0 when equal.
int64_t ulps_apart(double a, double b) {
    const auto key = [](double v) {
        const int64_t bits = std::bit_cast<int64_t>(v);
        return bits < 0 ? std::numeric_limits<int64_t>::min() - bits : bits;
    };
    const int64_t d = key(a) - key(b);
    return d < 0 ? -d : d;
}

TEST(PortableMath, EveryArgumentOfTheEngineAndThePictureDerivesTheIntegerTheCLibraryGave) {
    for (const Domain& domain : exact_domains::domains()) {
        int differences = 0;
        for (int32_t member = domain.first; member <= domain.last; ++member) {
            const double x = domain.argument(member);
            const double own = exact_domains::portable_value(domain.function, x);
            const double library = exact_domains::library_value(domain.function, x);
            ASSERT_EQ(domain.derived(member), exact_domains::truncated(domain, own)) << domain.name << " " << member;
            ASSERT_EQ(exact_domains::truncated(domain, own), exact_domains::truncated(domain, library))
                << domain.name << " " << member;
            ASSERT_LE(ulps_apart(own, library), 1) << domain.name << " " << member;
            differences += own != library;
        }
        RecordProperty(std::string(domain.name) + " doubles unlike the C library's", differences);
    }
}

// Outside -4905 .. 4915 the voice's clamp decides: the frequency never comes back inside its
// range, because it rises with n everywhere the power is computed (beyond, it is 0 or saturated),
// so every n below the domain gives the lowest frequency and every n above it the highest.
TEST(PortableMath, LinearFrequenciesOutsideTheDomainStayOnTheirSideOfTheClamp) {
    reel::Song song{};
    song.flags = reel::SONG_LINEAR_FREQUENCIES;
    const auto frequency = [&](int32_t n) { return reel::period_frequency(&song, 4608, n); };
    // The domain's ends already lie on the clamped sides.
    EXPECT_LT(frequency(-4905), reel::FREQUENCY_MIN);
    EXPECT_GT(frequency(4915), reel::FREQUENCY_MAX);
    // 2^(n s) is computed for n s from -1075 to 1024, n from about -825,600 to 786,400.
    int32_t previous = frequency(-830000);
    for (int32_t n = -829999; n <= 790000; ++n) {
        const int32_t now = frequency(n);
        ASSERT_GE(now, previous) << n;
        previous = now;
    }
    EXPECT_EQ(frequency(-830000), 0);
    EXPECT_EQ(frequency(std::numeric_limits<int32_t>::min()), 0);
    EXPECT_EQ(frequency(790000), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(frequency(std::numeric_limits<int32_t>::max()), std::numeric_limits<int32_t>::max());
}

TEST(PortableMath, ExactCasesAreExact) {
    for (int k = -1074; k <= 1023; ++k) ASSERT_EQ(portable::exp2(k), std::ldexp(1.0, k)) << k;
    double power = 1;
    for (int k = 0; k <= 22; ++k, power *= 10) EXPECT_EQ(portable::exp10(k), power) << k;
    EXPECT_EQ(portable::exp2(1024), std::numeric_limits<double>::infinity());
    EXPECT_EQ(portable::exp2(-1076), 0.0);
    EXPECT_TRUE(std::isnan(portable::exp2(std::nan(""))));
    EXPECT_EQ(portable::exp2(-std::numeric_limits<double>::infinity()), 0.0);
    EXPECT_EQ(std::bit_cast<uint64_t>(portable::sin(-0.0)), std::bit_cast<uint64_t>(-0.0));
    EXPECT_EQ(portable::sin(0x1p-30), 0x1p-30);
    for (double bad : {std::numeric_limits<double>::infinity(), std::nan(""), 0x1p20 + 1, -0x1p21}) {
        EXPECT_TRUE(std::isnan(portable::sin(bad))) << bad;
    }
}

// Beyond the engine's arguments: as close as the C library's everywhere in the functions' ranges.
TEST(PortableMath, WithinAUnitInTheLastPlaceOfTheCLibraryOverTheWholeRange) {
    std::mt19937_64 random(1234);
    struct Range {
        double (*own)(double);
        double (*library)(double);
        double low;
        double high;
    };
    const Range ranges[] = {
        {portable::exp2, [](double x) { return std::exp2(x); }, -1022, 1023},
        {portable::exp2, [](double x) { return std::exp2(x); }, -0.02, 0.02},
        {portable::exp10, [](double x) { return std::pow(10.0, x); }, -300, 300},
        {portable::sin, [](double x) { return std::sin(x); }, -0x1p20, 0x1p20},
        {portable::sin, [](double x) { return std::sin(x); }, -4, 4},
        {portable::sin, [](double x) { return std::sin(x); }, -1e-6, 1e-6},
    };
    for (const Range& range : ranges) {
        std::uniform_real_distribution<double> pick(range.low, range.high);
        for (int i = 0; i < 200000; ++i) {
            const double x = pick(random);
            ASSERT_LE(ulps_apart(range.own(x), range.library(x)), 1) << x;
        }
    }
}

}  // namespace
