// The program's picture resources, each painted from code.
#pragma once

#include <string>
#include <vector>

#include "tools/make_assets/indexed_image.h"

class Typeface;

struct Asset {
    std::string file_name;  // in resources/
    IndexedImage image;
};

IndexedImage make_background(const Typeface& typeface);
IndexedImage make_font_sheet(const Typeface& typeface);
IndexedImage make_icon();
// Appends bitmaps 103 to 106.
void add_logos(const Typeface& typeface, std::vector<Asset>& assets);

// Every picture resource, in resource id order. `lettering` is the typeface of all text.
std::vector<Asset> make_assets(const Typeface& lettering);
