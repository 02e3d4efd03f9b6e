// Bitmap 101, 640 × 480: a sunset over a neon grid with the title in chrome, a copper frame, and
// a black window (screen rows 274 to 443) through which the star band shows.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "tools/make_assets/assets.h"
#include "tools/make_assets/lettering.h"

namespace {

constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;
constexpr int HORIZON = 212;
constexpr int WINDOW_TOP = 274;     // first row of the star band
constexpr int WINDOW_BOTTOM = 443;  // last row of the star band
constexpr int BAR_HEIGHT = 12;
constexpr int PILLAR_WIDTH = 6;

// A private generator, so that the picture stays the same whatever else draws random numbers.
class Scatter {
public:
    float next()  // 0 to 1
    {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<float>(state_ >> 8) / 16777216.0f;
    }

private:
    uint32_t state_ = 20240611u;
};

const std::vector<Stop> SKY = {{0.0f, {10, 10, 44}},
                               {0.3f, {34, 18, 92}},
                               {0.58f, {110, 34, 132}},
                               {0.82f, {226, 70, 120}},
                               {1.0f, {255, 158, 84}}};

const std::vector<Stop> COPPER = {{0.0f, {70, 28, 8}},    {0.15f, {180, 96, 30}}, {0.35f, {255, 226, 150}},
                                  {0.5f, {250, 180, 80}}, {0.75f, {170, 80, 20}}, {1.0f, {60, 22, 8}}};

void paint_sky(Picture& picture, Scatter& scatter) {
    for (int y = 0; y < HORIZON; ++y) {
        const Colour colour = gradient(SKY, static_cast<float>(y) / HORIZON);
        for (int x = 0; x < WIDTH; ++x) picture.at(x, y) = colour;
    }
    // Still stars, fading out as the sky brightens towards the horizon.
    for (int i = 0; i < 170; ++i) {
        const int x = static_cast<int>(scatter.next() * WIDTH);
        const int y = static_cast<int>(scatter.next() * scatter.next() * HORIZON * 0.8f);
        const float brightness = (0.35f + 0.65f * scatter.next()) * (1 - static_cast<float>(y) / (HORIZON * 0.8f));
        const Colour white = {235, 230, 255};
        picture.blend(x, y, white, brightness);
        if (brightness > 0.75f) {
            for (int d = 1; d <= 2; ++d) {
                const float arm = brightness * (d == 1 ? 0.55f : 0.2f);
                picture.blend(x - d, y, white, arm);
                picture.blend(x + d, y, white, arm);
                picture.blend(x, y - d, white, arm);
                picture.blend(x, y + d, white, arm);
            }
        }
    }
}

// The setting sun, cut by widening stripes towards its lower edge.
void paint_sun(Picture& picture) {
    const float centre_x = WIDTH / 2.0f, centre_y = HORIZON - 30.0f, radius = 80;
    const std::vector<Stop> face = {{0.0f, {255, 246, 150}}, {0.45f, {255, 190, 70}}, {1.0f, {255, 70, 130}}};
    for (int y = static_cast<int>(centre_y - radius) - 1; y < HORIZON; ++y) {
        const float row = static_cast<float>(y) + 0.5f;
        const float t = (row - (centre_y - radius)) / (HORIZON - (centre_y - radius));
        // Stripes begin a little above the middle and grow thicker further down.
        const float stripe_phase = (row - (centre_y - radius * 0.3f)) / 9.0f;
        if (stripe_phase > 0) {
            const float cut = std::fmod(stripe_phase, 1.0f);
            if (cut < 0.15f + 0.5f * clamp01(stripe_phase / 6.0f)) continue;
        }
        for (int x = static_cast<int>(centre_x - radius) - 1; x <= static_cast<int>(centre_x + radius) + 1; ++x) {
            const float distance = std::hypot(static_cast<float>(x) + 0.5f - centre_x, row - centre_y);
            picture.blend(x, y, gradient(face, t), clamp01(radius - distance + 0.5f));
        }
    }
}

// A ridge line by midpoint displacement over `WIDTH` + 1 points, `depth` pixels of roughness.
std::vector<float> ridge(Scatter& scatter, float depth) {
    std::vector<float> height(WIDTH + 1, 0);
    for (int step = 256; step >= 1; step /= 2) {
        for (int x = step; x <= WIDTH; x += 2 * step) {
            const float left = height[x - step];
            const float right = x + step <= WIDTH ? height[x + step] : left;
            height[x] = (left + right) / 2 + (scatter.next() - 0.5f) * depth * static_cast<float>(step) / 256.0f;
        }
    }
    return height;
}

// Mountains on both sides, lower in the middle so that the sun stays free.
void paint_mountains(Picture& picture, Scatter& scatter, float peak, float valley, float roughness, Colour top,
                     Colour foot) {
    const std::vector<float> line = ridge(scatter, roughness);
    for (int x = 0; x < WIDTH; ++x) {
        const float from_centre = std::fabs(static_cast<float>(x) + 0.5f - WIDTH / 2.0f) / (WIDTH / 2.0f);
        const float shape = valley + (peak - valley) * smoothstep(0.12f, 0.75f, from_centre);
        const float crest = HORIZON - std::max(shape + line[x], 2.0f);
        for (int y = static_cast<int>(crest); y < HORIZON; ++y) {
            const float coverage = clamp01(static_cast<float>(y) + 1 - crest);
            picture.blend(x, y, lerp(top, foot, static_cast<float>(y - crest) / (HORIZON - crest)), coverage);
        }
    }
}

// A neon grid floor in perspective from the horizon down to the frame, with the sun mirrored in it.
void paint_floor(Picture& picture) {
    const int floor_bottom = WINDOW_TOP - BAR_HEIGHT;
    const float rows = static_cast<float>(floor_bottom - HORIZON);
    const std::vector<Stop> shade = {{0.0f, {90, 24, 96}}, {0.3f, {44, 12, 70}}, {1.0f, {18, 6, 44}}};
    const Colour line = {255, 70, 220};
    const Colour reflection = {255, 150, 90};
    constexpr float NEAREST_CROSS_ROW = 80;  // row below the horizon of the first cross line
    constexpr float LINE_SPACING = 52;       // between long lines at the frame's edge
    for (int y = HORIZON + 1; y < floor_bottom; ++y) {
        const float below = static_cast<float>(y - HORIZON) + 0.5f;  // rows below the horizon
        const float nearness = below / rows;
        // Cross lines stand at rows NEAREST_CROSS_ROW / k; once they crowd closer than two rows
        // they would merge into a band and are left out.
        float cross = 0;
        for (int k = 1; NEAREST_CROSS_ROW / k - NEAREST_CROSS_ROW / (k + 1) >= 2.0f; ++k)
            cross = std::max(cross, clamp01(1 - std::fabs(below - NEAREST_CROSS_ROW / k)));
        const float spacing = LINE_SPACING * below / rows;
        for (int x = 0; x < WIDTH; ++x) {
            const float across = (static_cast<float>(x) + 0.5f - WIDTH / 2.0f) / spacing;
            const float index = std::round(across);
            // Measured across the slanted line, not along the row, so that shallow lines stay whole;
            // near the horizon, where the lines crowd, they fade into an even haze.
            const float slant = std::sqrt(1 + (index * LINE_SPACING / rows) * (index * LINE_SPACING / rows));
            const float sharp = clamp01(1.2f - std::fabs(across - index) * spacing / slant);
            const float along = sharp + (1.0f / spacing - sharp) * (1 - smoothstep(2, 6, spacing));
            const float glow = std::max(along, cross) * (0.45f + 0.55f * nearness);
            Colour colour = gradient(shade, nearness);
            // The sun's reflection: a wavering column broken into strokes.
            const float half_width = 70 - 30 * nearness + 8 * std::sin(below * 1.3f);
            const float centre_distance = std::fabs(static_cast<float>(x) + 0.5f - WIDTH / 2.0f);
            const float stroke = 0.5f + 0.5f * std::sin(below * 2.1f);
            const float shine = clamp01(half_width - centre_distance) * stroke * (0.6f - 0.45f * nearness);
            colour = lerp(colour, reflection, shine);
            picture.at(x, y) = lerp(colour, line, glow);
        }
    }
    for (int x = 0; x < WIDTH; ++x) picture.blend(x, HORIZON, {255, 200, 230}, 0.8f);
}

void paint_copper_bar(Picture& picture, int top) {
    for (int y = top; y < top + BAR_HEIGHT; ++y) {
        const Colour colour = gradient(COPPER, (static_cast<float>(y - top) + 0.5f) / BAR_HEIGHT);
        for (int x = 0; x < WIDTH; ++x) picture.at(x, y) = colour;
    }
    // Rivets along the bar.
    for (int centre = 16; centre < WIDTH; centre += 76) {
        for (int y = top + 2; y < top + BAR_HEIGHT - 2; ++y) {
            for (int x = centre - 4; x <= centre + 4; ++x) {
                const float dx = static_cast<float>(x - centre),
                            dy = static_cast<float>(y) + 0.5f - (top + BAR_HEIGHT / 2.0f);
                const float coverage = clamp01(3.2f - std::hypot(dx, dy));
                const float light = clamp01(0.5f - (dx + dy) * 0.18f);
                picture.blend(x, y, lerp(Colour{90, 40, 10}, Colour{255, 240, 200}, light), coverage);
            }
        }
    }
}

void paint_pillars(Picture& picture) {
    for (int y = WINDOW_TOP; y <= WINDOW_BOTTOM; ++y) {
        for (int column = 0; column < PILLAR_WIDTH; ++column) {
            const float across = (static_cast<float>(column) + 0.5f) / PILLAR_WIDTH;
            picture.at(column, y) = gradient(COPPER, across);
            picture.at(WIDTH - 1 - column, y) = gradient(COPPER, across);
        }
    }
}

void paint_footer(Picture& picture, const Typeface& typeface) {
    const int top = WINDOW_BOTTOM + 1 + BAR_HEIGHT;
    const std::vector<Stop> shade = {{0.0f, {30, 20, 78}}, {1.0f, {10, 8, 34}}};
    for (int y = top; y < HEIGHT; ++y) {
        const Colour colour = gradient(shade, static_cast<float>(y - top) / (HEIGHT - top));
        for (int x = 0; x < WIDTH; ++x) picture.at(x, y) = colour;
    }
    const LetterStyle quiet = {
        .fill = {{0.0f, {210, 200, 255}}, {1.0f, {130, 120, 220}}},
        .outline = {14, 10, 40},
        .outline_radius = 1,
    };
    int baseline = 0;
    const Mask ink = typeface.render("NO PIXEL WAS BORROWED  *  ALL PAINTED BY CODE", 10, 1, 2, baseline);
    paint_letters(picture, ink, (WIDTH - ink.width) / 2, top + (HEIGHT - top - ink.height) / 2, quiet, 0, ink.height);
}

void paint_title(Picture& picture, const Typeface& typeface) {
    const LetterStyle chrome = {
        .fill = {{0.0f, {255, 255, 255}},
                 {0.46f, {110, 176, 250}},
                 {0.5f, {40, 22, 60}},
                 {0.56f, {120, 60, 110}},
                 {0.8f, {255, 150, 120}},
                 {1.0f, {255, 240, 200}}},
        .outline = {16, 10, 50},
        .outline_radius = 2.5f,
        .shadow = {20, 6, 40},
        .shadow_offset = 4,
    };
    int baseline = 0;
    const Mask ink = typeface.render("STARDRIFT", 74, 1, 4, baseline);
    paint_letters(picture, ink, (WIDTH - ink.width) / 2, 22, chrome, 0, ink.height);
}

}  // namespace

IndexedImage make_background(const Typeface& typeface) {
    Picture picture(WIDTH, HEIGHT);
    Scatter scatter;
    paint_sky(picture, scatter);
    paint_sun(picture);
    paint_mountains(picture, scatter, 70, 6, 60, {92, 40, 128}, {140, 50, 120});
    paint_mountains(picture, scatter, 44, 0, 36, {34, 16, 66}, {56, 20, 84});
    paint_floor(picture);
    paint_title(picture, typeface);
    paint_copper_bar(picture, WINDOW_TOP - BAR_HEIGHT);
    paint_copper_bar(picture, WINDOW_BOTTOM + 1);
    paint_pillars(picture);
    paint_footer(picture, typeface);
    return quantise(picture, Dither::ordered);
}
