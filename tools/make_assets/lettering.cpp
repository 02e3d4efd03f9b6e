/*
 * Typeface wraps a FreeType library and face. render turns each character into its own coverage
 * bitmap, placed by the pen position and the glyph's bearings, then merges them into one mask
 * cropped to the ink. paint_letters pads that mask, grows it into an outline with dilate, and
 * blends shadow, outline and gradient fill onto a Picture in that order at each pixel. render
 * expects a face opened by open.
 */
#include "tools/make_assets/lettering.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <climits>
#include <cmath>

// The face is released before the library that created it.
Typeface::~Typeface() {
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
}

// An already initialised library is reused; false means either FreeType call failed.
bool Typeface::open(const char* path) {
    if (!library_ && FT_Init_FreeType(&library_) != 0) return false;
    return FT_New_Face(library_, path, 0, &face_) == 0;
}

namespace {

struct PlacedGlyph {
    int left, top;  // of the bitmap, relative to the pen's start and the baseline (y down)
    Mask ink;
};

}  // namespace

Mask Typeface::render(std::string_view text, float pixel_size, float x_scale, int spacing, int& baseline) const {
    // Points at 72 dpi are pixels; a narrower character width squeezes the letters.
    FT_Set_Char_Size(face_, std::lround(pixel_size * x_scale * 64), std::lround(pixel_size * 64), 72, 72);
    std::vector<PlacedGlyph> glyphs;
    int pen = 0;
    for (char c : text) {
        // A character the typeface lacks is left out rather than drawn as the missing-glyph box.
        if (FT_Get_Char_Index(face_, static_cast<unsigned char>(c)) == 0) continue;
        // A glyph that fails to load is skipped without moving the pen.
        if (FT_Load_Char(face_, static_cast<unsigned char>(c), FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) continue;
        const FT_GlyphSlot slot = face_->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        // bitmap_left is relative to the pen, and bitmap_top counts upward from the baseline, so
        // it is negated to give a y-down offset.
        PlacedGlyph placed{pen + slot->bitmap_left, -slot->bitmap_top,
                           Mask(static_cast<int>(bitmap.width), static_cast<int>(bitmap.rows))};
        for (int y = 0; y < placed.ink.height; ++y) {
            for (int x = 0; x < placed.ink.width; ++x)
                placed.ink.cell(x, y) = bitmap.buffer[y * bitmap.pitch + x] / 255.0f;
        }
        // Empty bitmaps, such as the space, are not kept but still advance the pen.
        if (placed.ink.width > 0 && placed.ink.height > 0) glyphs.push_back(std::move(placed));
        // The advance is in 26.6 fixed point; adding 32 before shifting by 6 rounds to the nearest
        // pixel, e.g. 1000 becomes 1032 >> 6 = 16.
        pen += static_cast<int>((slot->advance.x + 32) >> 6) + spacing;
    }
    // Empty text, only spaces or only missing characters give a 0 × 0 mask and baseline 0.
    if (glyphs.empty()) {
        baseline = 0;
        return Mask(0, 0);
    }

    // The mask is the union of all glyph boxes, so its width is the ink's extent and not the sum
    // of the advances.
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (const PlacedGlyph& glyph : glyphs) {
        left = std::min(left, glyph.left);
        top = std::min(top, glyph.top);
        right = std::max(right, glyph.left + glyph.ink.width);
        bottom = std::max(bottom, glyph.top + glyph.ink.height);
    }
    Mask line(right - left, bottom - top);
    for (const PlacedGlyph& glyph : glyphs) {
        for (int y = 0; y < glyph.ink.height; ++y) {
            for (int x = 0; x < glyph.ink.width; ++x) {
                float& cell = line.cell(glyph.left - left + x, glyph.top - top + y);
                // Overlapping glyphs keep the stronger coverage rather than adding it, so cells
                // stay within 0..1.
                cell = std::max(cell, glyph.ink.at(x, y));
            }
        }
    }
    // top is the highest ink row relative to the baseline (negative above it), so -top is the
    // baseline's row in the mask; ink rising 12 pixels gives baseline 12.
    baseline = -top;
    return line;
}

void paint_letters(Picture& picture, const Mask& ink, int x, int y, const LetterStyle& style, int fill_top,
                   int fill_bottom) {
    // The margin holds the outline's reach plus one pixel and a positive shadow offset, so neither
    // is cut off at the mask's edge.
    const int pad = static_cast<int>(std::ceil(style.outline_radius)) + 1 + std::max(style.shadow_offset, 0);
    Mask padded(ink.width + 2 * pad, ink.height + 2 * pad);
    for (int row = 0; row < ink.height; ++row) {
        for (int column = 0; column < ink.width; ++column) padded.cell(column + pad, row + pad) = ink.at(column, row);
    }
    const Mask outline = dilate(padded, style.outline_radius);

    // At least 1, so an empty or inverted span cannot divide by zero.
    const float fill_span = static_cast<float>(std::max(fill_bottom - fill_top, 1));
    for (int row = 0; row < padded.height; ++row) {
        for (int column = 0; column < padded.width; ++column) {
            // Mask coordinates are shifted back by pad, so the ink's top-left lands on (x, y).
            const int px = x + column - pad, py = y + row - pad;
            // The shadow is the outline shape moved right and down by shadow_offset; it is blended
            // first so the outline and fill cover it.
            if (style.shadow_offset != 0)
                picture.blend(px, py, style.shadow,
                              outline.at(column - style.shadow_offset, row - style.shadow_offset));
            picture.blend(px, py, style.outline, outline.at(column, row));
            // Vertical t is taken at the pixel centre from row fill_top: with fill_top 0 and
            // fill_bottom 10, the first ink row gets 0.5 / 10 = 0.05. Horizontal t runs from 0 at
            // the first ink column to 1 at the last.
            const float t = style.horizontal
                                ? static_cast<float>(column - pad) / static_cast<float>(std::max(ink.width - 1, 1))
                                : (static_cast<float>(row - pad - fill_top) + 0.5f) / fill_span;
            // The fill uses the ungrown ink, so the outline shows only where the dilated mask
            // reaches past it.
            picture.blend(px, py, gradient(style.fill, t), padded.at(column, row));
        }
    }
}
