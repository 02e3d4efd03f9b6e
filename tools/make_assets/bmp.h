// Windows BMP files with 8-bit palette indices: BITMAPFILEHEADER, BITMAPINFOHEADER, one
// palette entry per colour of the image (at most 256), rows bottom-up padded to 4 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/make_assets/indexed_image.h"

// The whole file. The image must have 1 to 256 palette entries and indices below that count.
std::vector<uint8_t> encode_bmp(const IndexedImage& image);
