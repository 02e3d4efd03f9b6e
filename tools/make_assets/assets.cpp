/*
 * Gathers every picture resource in resource id order, with add_logos appending its bitmaps in
 * between.
 */
#include "tools/make_assets/assets.h"

std::vector<Asset> make_assets(const Typeface& lettering) {
    std::vector<Asset> assets;
    assets.push_back({"background.bmp", make_background(lettering)});
    assets.push_back({"font.bmp", make_font_sheet(lettering)});
    add_logos(lettering, assets);
    assets.push_back({"icon.bmp", make_icon()});
    return assets;
}
