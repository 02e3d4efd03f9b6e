// Bitmaps 103 to 106: one line of lettering each, 20 pixels high on black, in its own colours.
#include "tools/make_assets/assets.h"
#include "tools/make_assets/lettering.h"

namespace {

constexpr int LOGO_HEIGHT = 20;
constexpr int MARGIN = 2;  // clear columns at each end, so a letter never touches the edge
// The narrowest x_scale tried at each size before a smaller size is tried.
constexpr float MIN_SQUEEZE = 0.82f;

struct LogoDesign {
    const char* file_name;
    int width;
    const char* text;
    LetterStyle style;
};

// Chrome: a bright sky over a dark horizon, lit again towards the bottom.
const LetterStyle CHROME = {
    .fill = {{0.0f, {250, 252, 255}},
             {0.44f, {120, 170, 235}},
             {0.5f, {70, 44, 36}},
             {0.62f, {150, 96, 56}},
             {1.0f, {255, 236, 190}}},
    .outline = {20, 28, 72},
    .outline_radius = 1.2f,
    .shadow = {44, 20, 90},
    .shadow_offset = 1,
};

const LetterStyle ICE = {
    .fill = {{0.0f, {236, 255, 255}}, {0.35f, {90, 230, 255}}, {1.0f, {20, 90, 230}}},
    .outline = {12, 24, 96},
    .outline_radius = 1.2f,
    .shadow = {60, 10, 110},
    .shadow_offset = 1,
};

const LetterStyle LIME = {
    .fill = {{0.0f, {240, 255, 170}}, {0.4f, {150, 240, 40}}, {1.0f, {16, 150, 60}}},
    .outline = {12, 60, 24},
    .outline_radius = 1.2f,
    .shadow = {8, 40, 40},
    .shadow_offset = 1,
};

// The only style here whose fill runs across the letters instead of down them.
const LetterStyle RAINBOW = {
    .fill = {{0.0f, {255, 70, 70}},
             {0.18f, {255, 170, 40}},
             {0.34f, {250, 245, 70}},
             {0.5f, {80, 240, 90}},
             {0.66f, {60, 220, 255}},
             {0.82f, {110, 120, 255}},
             {1.0f, {240, 90, 255}}},
    .outline = {56, 12, 64},
    .outline_radius = 1.2f,
    .shadow = {24, 16, 60},
    .shadow_offset = 1,
    .horizontal = true,
};

// Each logo has its own width; all share LOGO_HEIGHT.
const LogoDesign LOGOS[] = {
    {"logo103.bmp", 204, "CODE AND MUSIC", ICE},
    {"logo104.bmp", 227, "MADE FOR 640 X 480", LIME},
    {"logo105.bmp", 356, "GREETINGS TO ALL SCENERS", RAINBOW},
    {"logo106.bmp", 306, "A STARDRIFT PRODUCTION", CHROME},
};

IndexedImage make_logo(const Typeface& typeface, const LogoDesign& design) {
    // The outline radius rounded up: 1.2 gives 2.
    const int pad = static_cast<int>(design.style.outline_radius + 0.99f);
    // Room for the ink after both margins, the outline on both sides and the shadow; for logo103,
    // 204 - 4 - 4 - 1 = 195 columns, and room_y is 20 - 4 - 1 = 15 rows.
    const int room_x = design.width - 2 * MARGIN - 2 * pad - design.style.shadow_offset;
    const int room_y = LOGO_HEIGHT - 2 * pad - design.style.shadow_offset;
    // The biggest letters that fit, squeezed a little before they are made smaller.
    Mask ink(0, 0);
    int baseline = 0;
    // Sizes go down from 24 in quarter steps, and at each size squeezes from 1 towards MIN_SQUEEZE
    // are tried first. If nothing fits, ink keeps the last render, at the smallest size and
    // narrowest squeeze.
    for (float size = 24; size >= 8; size -= 0.25f) {
        for (float squeeze = 1; squeeze >= MIN_SQUEEZE; squeeze -= 0.02f) {
            // One extra pixel between letters.
            ink = typeface.render(design.text, size, squeeze, 1, baseline);
            if (ink.width <= room_x && ink.height <= room_y) break;
        }
        // The same test again, so a fit found in the inner loop also ends the outer one.
        if (ink.width <= room_x && ink.height <= room_y) break;
    }
    Picture picture(design.width, LOGO_HEIGHT);
    // The shadow offset is counted into the ink's size, so ink and shadow together sit centred.
    const int x = (design.width - ink.width - design.style.shadow_offset) / 2;
    const int y = (LOGO_HEIGHT - ink.height - design.style.shadow_offset) / 2;
    // The fill gradient spans the whole ink mask, from its top row to its bottom row.
    paint_letters(picture, ink, x, y, design.style, 0, ink.height);
    return quantise(picture, Dither::none);
}

}  // namespace

void add_logos(const Typeface& typeface, std::vector<Asset>& assets) {
    // Assets are appended in LOGOS order.
    for (const LogoDesign& design : LOGOS) assets.push_back({design.file_name, make_logo(typeface, design)});
}
