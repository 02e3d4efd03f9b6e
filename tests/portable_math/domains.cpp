/*
 * Builds, once, the table of every argument domain that the engine and the scroller feed to a
 * transcendental function. Each entry holds a lambda that forms the argument the way that code
 * does, and a lambda that calls the code's own routine for the integer it derives. portable_value
 * and library_value evaluate the same Function through the portable and the C library
 * implementations. truncated applies the entry's offset and scale, so a caller can compare the
 * engine's integer with both.
 */
#include "tests/portable_math/domains.h"

#include <cmath>

#include "intro/settings.h"
#include "intro/sine_scroller.h"
#include "portable_math/portable_math.h"
#include "replay/channel_tick.h"
#include "replay/replay.h"

namespace exact_domains {

namespace {

// A song whose only part the frequency reads is its table.
const reel::Song& linear_song() {
    // Static, so the pointer passed to period_frequency outlives each call; rewriting the flag on
    // every call leaves the song unchanged after the first.
    static reel::Song song{};
    song.flags = reel::SONG_LINEAR_FREQUENCIES;
    return song;
}

}  // namespace

const std::vector<Domain>& domains() {
    // Built on the first call and shared after it. Amiga example: k = 132 gives argument 0, so
    // 13.375 × 2^0 truncates to 13. Linear example: n = 0 gives 8363 × 2^0 = 8363.
    static const std::vector<Domain> all = {
        {"linear frequency", -4905, 4915, Function::exp2, 8363.0, 0.0,
         [](int32_t n) { return static_cast<double>(n) * static_cast<double>(1.0f / 768); },
         [](int32_t n) { return reel::period_frequency(&linear_song(), 4608, n); }},
        {"Amiga period", 0, 271, Function::exp2, 13.375, 0.0, [](int32_t k) { return (132 - k) / 12.0; },
         [](int32_t k) { return reel::amiga_period(k, 0); }},
        {"vibrato", -32, 31, Function::absolute_sin, 256.0, 0.0, [](int32_t phase) { return 2 * phase * 0.049087375; },
         [](int32_t phase) { return reel::vibrato_magnitude(0, phase); }},
        {"auto-vibrato", 0, 255, Function::sin, 64.0, 0.0, [](int32_t phase) { return 2 * phase * 0.01227184375; },
         [](int32_t phase) { return reel::auto_vibrato_wave(0, phase); }},
        {"scroller", -18, 639, Function::sin, static_cast<double>(WAVE_AMPLITUDE), WAVE_BASE,
         [](int32_t x) {
             // The constant is rounded to float before widening, so the argument is the double the
             // scroller itself forms from its float value.
             return static_cast<double>(x) / SCREEN_WIDTH * static_cast<double>(3.1415926f) * 2 *
                    static_cast<double>(WAVE_FREQUENCY);
         },
         [](int32_t x) { return scroller_wave_y(x, SCREEN_WIDTH, WAVE_FREQUENCY, WAVE_BASE, WAVE_AMPLITUDE); }},
    };
    return all;
}

double portable_value(Function function, double x) {
    switch (function) {
        case Function::exp2: return portable::exp2(x);
        case Function::sin: return portable::sin(x);
        case Function::absolute_sin: return std::fabs(portable::sin(x));
    }
    // Reached only for a value outside the three enumerators.
    return 0;
}

double library_value(Function function, double x) {
    switch (function) {
        case Function::exp2: return std::pow(2.0, x);
        case Function::sin: return std::sin(x);
        case Function::absolute_sin: return std::fabs(std::sin(x));
    }
    return 0;
}

int32_t truncated(const Domain& domain, double value) {
    // static_cast truncates toward zero, so -0.7 gives 0, not -1. For example, Amiga k = 0 gives
    // 13.375 × 2^11 = 27392.
    return static_cast<int32_t>(domain.offset + domain.scale * value);
}

}  // namespace exact_domains
