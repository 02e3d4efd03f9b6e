// Bitmap 102: 96 glyphs of codes 32..127 in 18 × 18 cells, 16 to a row, with 1-pixel gaps and a
// 1-pixel margin. The scroller copies only the top-left 17 × 17 of a cell and advances 18.
#include "resources/resource_ids.h"
#include "tools/make_assets/assets.h"
#include "tools/make_assets/lettering.h"

namespace {

constexpr int SHEET_WIDTH = 320;
constexpr int SHEET_HEIGHT = 200;
constexpr int GLYPH_COUNT = FONT_COLUMNS * FONT_ROWS;
constexpr int DRAWN = FONT_GLYPH_SIZE - 1;  // the part of a cell the scroller copies
constexpr int CAP_HEIGHT = 12;
constexpr int OUTLINE = 1;
constexpr int BASELINE = OUTLINE + CAP_HEIGHT;  // cell row just below the capitals
constexpr int MAX_INK_WIDTH = DRAWN - 2 * OUTLINE;

const LetterStyle GOLD = {
    .fill = {{0.0f, {255, 252, 210}},
             {0.42f, {255, 206, 50}},
             {0.5f, {214, 104, 0}},
             {0.8f, {250, 150, 20}},
             {1.0f, {255, 214, 110}}},
    .outline = {96, 32, 6},
    .outline_radius = OUTLINE,
};

// The largest size whose capital H stands exactly `cap_height` pixels tall.
float size_for_cap_height(const Typeface& typeface, int cap_height) {
    float best = 8;
    for (float size = 8; size <= 40; size += 0.25f) {
        int baseline = 0;
        if (typeface.render("H", size, 1, 0, baseline).height <= cap_height) best = size;
    }
    return best;
}

}  // namespace

IndexedImage make_font_sheet(const Typeface& typeface) {
    const float size = size_for_cap_height(typeface, CAP_HEIGHT);
    Picture sheet(SHEET_WIDTH, SHEET_HEIGHT);
    for (int glyph = 0; glyph < GLYPH_COUNT; ++glyph) {
        const char text[] = {static_cast<char>(FONT_FIRST_CODE + glyph), 0};
        int baseline = 0;
        float x_scale = 1;
        Mask ink = typeface.render(text, size, x_scale, 0, baseline);
        // Wide letters (M, W, @) are squeezed rather than cut at the cell's edge.
        while (ink.width > MAX_INK_WIDTH) {
            x_scale -= 0.02f;
            ink = typeface.render(text, size, x_scale, 0, baseline);
        }
        if (ink.width == 0) continue;

        Picture cell(DRAWN, DRAWN);
        const int top = BASELINE - baseline;
        paint_letters(cell, ink, (DRAWN - ink.width) / 2, top, GOLD, OUTLINE - top, BASELINE - top);
        const int cell_x = 1 + (FONT_GLYPH_SIZE + 1) * (glyph % FONT_COLUMNS);
        const int cell_y = 1 + (FONT_GLYPH_SIZE + 1) * (glyph / FONT_COLUMNS);
        for (int y = 0; y < DRAWN; ++y) {
            for (int x = 0; x < DRAWN; ++x) sheet.at(cell_x + x, cell_y + y) = cell.at(x, y);
        }
    }
    return quantise(sheet, Dither::none);
}
