/*
 * Encodes an 8-bit palettised image as an uncompressed BMP: a 14-byte file header, a 40-byte info
 * header, four bytes per palette colour, then the rows bottom-up, each padded to a multiple of
 * four bytes.
 */
#include "tools/make_assets/bmp.h"

namespace {

constexpr uint32_t FILE_HEADER_SIZE = 14;
constexpr uint32_t INFO_HEADER_SIZE = 40;
constexpr uint32_t PIXELS_PER_METRE = 2835;  // 72 dpi

void put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

// Little-endian with the low half first, as every BMP field is stored.
void put32(std::vector<uint8_t>& out, uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

}  // namespace

std::vector<uint8_t> encode_bmp(const IndexedImage& image) {
    const uint32_t width = static_cast<uint32_t>(image.width);
    const uint32_t height = static_cast<uint32_t>(image.height);
    const uint32_t colours = static_cast<uint32_t>(image.palette.size());
    // Rounds the width up to a multiple of four: a width of 637 gives a stride of 640, and 640
    // stays 640.
    const uint32_t stride = (width + 3) & ~3u;
    const uint32_t pixel_offset = FILE_HEADER_SIZE + INFO_HEADER_SIZE + 4 * colours;
    const uint32_t file_size = pixel_offset + stride * height;

    std::vector<uint8_t> out;
    out.reserve(file_size);
    out.push_back('B');
    out.push_back('M');
    put32(out, file_size);
    put32(out, 0);
    put32(out, pixel_offset);

    put32(out, INFO_HEADER_SIZE);
    put32(out, width);
    put32(out, height);  // positive: bottom-up
    put16(out, 1);       // planes
    put16(out, 8);       // bits per pixel
    put32(out, 0);       // BI_RGB, uncompressed
    put32(out, stride * height);
    put32(out, PIXELS_PER_METRE);
    put32(out, PIXELS_PER_METRE);
    put32(out, colours);
    put32(out, 0);  // all colours important

    for (const Rgb8& colour : image.palette) {
        out.push_back(colour.b);
        out.push_back(colour.g);
        out.push_back(colour.r);
        out.push_back(0);
    }
    // Counts down from the last row because a positive height means the bottom row is stored
    // first; the row-- > 0 test stops after row 0 without unsigned wrap.
    for (uint32_t row = height; row-- > 0;) {
        const uint8_t* line = image.pixels.data() + static_cast<size_t>(row) * width;
        out.insert(out.end(), line, line + width);
        // Zero bytes fill each row out to the stride.
        out.insert(out.end(), stride - width, 0);
    }
    return out;
}
