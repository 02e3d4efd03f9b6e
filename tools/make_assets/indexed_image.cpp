/*
 * Packs 8-bit RGB into RGB565 by dropping each channel's low bits, and widens it back by repeating
 * its top bits below.
 */
#include "tools/make_assets/indexed_image.h"

uint16_t to_rgb565(Rgb8 colour) {
    return static_cast<uint16_t>((colour.r >> 3) << 11 | (colour.g >> 2) << 5 | colour.b >> 3);
}

Rgb8 from_rgb565(uint16_t value) {
    const int r = value >> 11, g = (value >> 5) & 63, b = value & 31;
    return {static_cast<uint8_t>(r << 3 | r >> 2), static_cast<uint8_t>(g << 2 | g >> 4),
            static_cast<uint8_t>(b << 3 | b >> 2)};
}
