// The program's picture resources, each painted from code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/make_assets/indexed_image.h"
#include "tools/make_assets/picture.h"

class Typeface;

struct Asset {
    std::string file_name;  // in resources/
    IndexedImage image;
};

IndexedImage make_background(const Typeface& typeface);
IndexedImage make_font_sheet(const Typeface& typeface);
// Icon 107: the badge 32 × 32 on black, palettised.
IndexedImage make_icon();

// The badge painted at size × size: `picture` holds the colours as they show on black,
// `coverage` how much of each pixel the badge covers, from 0 to 1.
struct IconPainting {
    Picture picture;
    std::vector<float> coverage;
};
IconPainting paint_icon(int size);
// The badge with transparency around it, as 8-bit RGBA rows, for the desktop's icon theme.
std::vector<uint8_t> icon_rgba(const IconPainting& icon);
// The sizes of the desktop icons, written as icon_SIZE.png next to the resources.
inline constexpr int DESKTOP_ICON_SIZES[] = {32, 48, 256};
// Appends bitmaps 103 to 106.
void add_logos(const Typeface& typeface, std::vector<Asset>& assets);

// Every picture resource, in resource id order. `lettering` is the typeface of all text.
std::vector<Asset> make_assets(const Typeface& lettering);
