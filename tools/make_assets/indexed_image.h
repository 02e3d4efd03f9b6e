// An 8-bit palettised picture, the form every picture resource is stored in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct Rgb8 {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb8&) const = default;
};

// Rows top to bottom; `pixels` holds width × height palette indices. Index 0 is black, the
// colour key that makes a pixel transparent on screen.
struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<Rgb8> palette;
    std::vector<uint8_t> pixels;

    uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The colour the display shows for `colour`: RGB565 truncates each channel, and the 565 value
// is widened back to 8 bits by repeating its top bits.
uint16_t to_rgb565(Rgb8 colour);
Rgb8 from_rgb565(uint16_t value);
