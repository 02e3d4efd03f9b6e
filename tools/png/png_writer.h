// PNG files of 8-bit RGB or RGBA pixels, written with libpng: the desktop's icons and
// intro-capture's frames.
#pragma once

#include <cstdint>
#include <vector>

enum class PngPixels { rgb, rgba };

// The whole file for width × height pixels given as rows of RGB or RGBA bytes, top row first;
// empty when libpng fails or `pixels` is not that size. Nothing in it depends on the time or the
// machine: the same pixels give the same bytes.
std::vector<uint8_t> encode_png(int width, int height, const std::vector<uint8_t>& pixels,
                                PngPixels kind = PngPixels::rgba);
