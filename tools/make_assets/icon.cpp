// Icon 107, 32 × 32: the intro's sunset in a round badge with a sparkle, on black.
#include <cmath>

#include "tools/make_assets/assets.h"
#include "tools/make_assets/picture.h"

namespace {

constexpr int SIZE = 32;
constexpr int SUPERSAMPLE = 8;  // painted at 256 × 256 and averaged down, for smooth edges

// The badge's colour at (x, y) in icon pixels, and how much of the badge covers that point.
Colour badge_colour(float x, float y, float& coverage)
{
    const float centre = SIZE / 2.0f, radius = 15.2f, horizon = 19.5f;
    const float from_centre = std::hypot(x - centre, y - centre);
    coverage = from_centre <= radius ? 1.0f : 0.0f;
    if (from_centre > radius - 1.2f)
        return {255, 214, 130};  // gold rim

    if (y < horizon) {
        const Colour sky = gradient({{0.0f, {30, 16, 96}}, {0.55f, {150, 40, 140}}, {1.0f, {255, 120, 100}}},
                                    (y - 1) / (horizon - 1));
        const float sun_distance = std::hypot(x - centre, y - (horizon - 1));
        const bool stripe = y > horizon - 5 && std::fmod(y, 2.0f) < 0.8f;
        if (sun_distance < 8.5f && !stripe)
            return gradient({{0.0f, {255, 246, 150}}, {1.0f, {255, 110, 120}}}, (y - (horizon - 9.5f)) / 9.5f);
        // A four-pointed sparkle up and to the left.
        const float dx = std::fabs(x - 9.5f), dy = std::fabs(y - 9.0f);
        if (dx * dy < 1.1f && dx + dy < 6.0f)
            return {255, 255, 240};
        return sky;
    }
    const float below = y - horizon + 0.5f;
    const bool cross = std::fmod(7.0f / below, 1.0f) < 0.3f;
    const float across = (x - centre) / (below * 2.6f);
    const bool along = std::fabs(across - std::round(across)) * below * 2.6f < 0.55f;
    return cross || along ? Colour{255, 80, 220} : Colour{40, 12, 70};
}

}  // namespace

IndexedImage make_icon()
{
    Picture picture(SIZE, SIZE);
    for (int y = 0; y < SIZE; ++y) {
        for (int x = 0; x < SIZE; ++x) {
            Colour sum;
            for (int sy = 0; sy < SUPERSAMPLE; ++sy) {
                for (int sx = 0; sx < SUPERSAMPLE; ++sx) {
                    float coverage = 0;
                    const Colour colour = badge_colour(x + (sx + 0.5f) / SUPERSAMPLE, y + (sy + 0.5f) / SUPERSAMPLE, coverage);
                    sum = {sum.r + colour.r * coverage, sum.g + colour.g * coverage, sum.b + colour.b * coverage};
                }
            }
            picture.at(x, y) = scaled(sum, 1.0f / (SUPERSAMPLE * SUPERSAMPLE));
        }
    }
    return quantise(picture, Dither::none);
}
