// Icon 107, 32 × 32: the intro's sunset in a round badge with a sparkle, on black; and the same
// badge at the desktop's icon sizes, transparent around it.
#include <algorithm>
#include <cmath>

#include "tools/make_assets/assets.h"
#include "tools/make_assets/picture.h"

namespace {

constexpr int SIZE = 32;
constexpr int SUPERSAMPLE = 8;  // painted at 256 × 256 and averaged down, for smooth edges

// The badge's colour at (x, y) in icon pixels, and how much of the badge covers that point.
Colour badge_colour(float x, float y, float& coverage) {
    const float centre = SIZE / 2.0f, radius = 15.2f, horizon = 19.5f;
    const float from_centre = std::hypot(x - centre, y - centre);
    coverage = from_centre <= radius ? 1.0f : 0.0f;
    if (from_centre > radius - 1.2f) return {255, 214, 130};  // gold rim

    if (y < horizon) {
        const Colour sky =
            gradient({{0.0f, {30, 16, 96}}, {0.55f, {150, 40, 140}}, {1.0f, {255, 120, 100}}}, (y - 1) / (horizon - 1));
        const float sun_distance = std::hypot(x - centre, y - (horizon - 1));
        const bool stripe = y > horizon - 5 && std::fmod(y, 2.0f) < 0.8f;
        if (sun_distance < 8.5f && !stripe)
            return gradient({{0.0f, {255, 246, 150}}, {1.0f, {255, 110, 120}}}, (y - (horizon - 9.5f)) / 9.5f);
        // A four-pointed sparkle up and to the left.
        const float dx = std::fabs(x - 9.5f), dy = std::fabs(y - 9.0f);
        if (dx * dy < 1.1f && dx + dy < 6.0f) return {255, 255, 240};
        return sky;
    }
    const float below = y - horizon + 0.5f;
    const bool cross = std::fmod(7.0f / below, 1.0f) < 0.3f;
    const float across = (x - centre) / (below * 2.6f);
    const bool along = std::fabs(across - std::round(across)) * below * 2.6f < 0.55f;
    return cross || along ? Colour{255, 80, 220} : Colour{40, 12, 70};
}

}  // namespace

IconPainting paint_icon(int size) {
    IconPainting icon{Picture(size, size), std::vector<float>(static_cast<size_t>(size) * size)};
    // The badge is drawn in the units of the 32-pixel icon at any size.
    const float units_per_pixel = static_cast<float>(SIZE) / static_cast<float>(size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            Colour sum;
            float covered = 0;
            for (int sy = 0; sy < SUPERSAMPLE; ++sy) {
                for (int sx = 0; sx < SUPERSAMPLE; ++sx) {
                    float coverage = 0;
                    const Colour colour = badge_colour((x + (sx + 0.5f) / SUPERSAMPLE) * units_per_pixel,
                                                       (y + (sy + 0.5f) / SUPERSAMPLE) * units_per_pixel, coverage);
                    sum = {sum.r + colour.r * coverage, sum.g + colour.g * coverage, sum.b + colour.b * coverage};
                    covered += coverage;
                }
            }
            icon.picture.at(x, y) = scaled(sum, 1.0f / (SUPERSAMPLE * SUPERSAMPLE));
            icon.coverage[static_cast<size_t>(y) * size + x] = covered / (SUPERSAMPLE * SUPERSAMPLE);
        }
    }
    return icon;
}

IndexedImage make_icon() { return quantise(paint_icon(SIZE).picture, Dither::none); }

std::vector<uint8_t> icon_rgba(const IconPainting& icon) {
    const auto channel = [](float value) { return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 255.0f))); };
    std::vector<uint8_t> rgba;
    rgba.reserve(icon.coverage.size() * 4);
    for (size_t i = 0; i < icon.coverage.size(); ++i) {
        const float alpha = icon.coverage[i];
        // The picture holds the colours as they show on black: taken apart from the coverage,
        // the edge pixels keep the badge's colour and become partly transparent instead.
        const Colour colour = alpha > 0 ? scaled(icon.picture.pixels[i], 1.0f / alpha) : Colour{};
        rgba.insert(rgba.end(), {channel(colour.r), channel(colour.g), channel(colour.b), channel(alpha * 255.0f)});
    }
    return rgba;
}
