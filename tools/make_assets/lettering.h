// Text rasterised with FreeType into coverage masks, and painted with colour treatments.
#pragma once

#include <string_view>

#include "tools/make_assets/picture.h"

typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;

// One scalable typeface. Not copyable; closes FreeType when destroyed.
class Typeface {
public:
    Typeface() = default;
    ~Typeface();
    Typeface(const Typeface&) = delete;
    Typeface& operator=(const Typeface&) = delete;

    bool open(const char* path);

    // `text` set on one line at `pixel_size` pixels per em, squeezed horizontally by `x_scale`,
    // with `spacing` extra pixels between letters. The mask is cropped to the ink; `baseline` is
    // the mask row just below the ink of a capital letter.
    Mask render(std::string_view text, float pixel_size, float x_scale, int spacing, int& baseline) const;

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

// How lettering is coloured: a vertical fill gradient over the ink, an outline around it.
struct LetterStyle {
    std::vector<Stop> fill;  // 0 at the top of the ink, 1 at the bottom
    Colour outline = {};
    float outline_radius = 1;
    Colour shadow = {};  // drop shadow, drawn when shadow_offset is not 0
    int shadow_offset = 0;
    bool horizontal = false;  // fill runs left to right instead
};

// Paints `ink` with its top-left corner at (x, y). The fill gradient spans rows fill_top to
// fill_bottom of the mask (so that separately painted letters share one gradient).
void paint_letters(Picture& picture, const Mask& ink, int x, int y, const LetterStyle& style, int fill_top,
                   int fill_bottom);
