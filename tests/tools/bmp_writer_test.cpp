// The BMP writer's files must decode with SDL, which loads the picture resources at run time.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>

#include "tools/make_assets/bmp.h"

namespace {

struct BmpCase {
    int width;
    int height;
    int colours;
};

class BmpRoundTrip : public testing::TestWithParam<BmpCase> {};

// Entry i is (i, 255 - i, 7i mod 256); the uint8_t casts wrap the values.
IndexedImage make_pattern(const BmpCase& shape) {
    IndexedImage image;
    image.width = shape.width;
    image.height = shape.height;
    for (int i = 0; i < shape.colours; ++i) image.palette.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
    for (int y = 0; y < shape.height; ++y) {
        // (3x + 5y + xy) mod colours is always a listed entry and varies with both x and y, so a
        // swapped, shifted or transposed row reads back wrong.
        for (int x = 0; x < shape.width; ++x) image.pixels.push_back(uint8_t((x * 3 + y * 5 + x * y) % shape.colours));
    }
    return image;
}

TEST_P(BmpRoundTrip, SdlReadsBackSizePaletteAndEveryIndex) {
    const IndexedImage image = make_pattern(GetParam());
    const std::vector<uint8_t> file = encode_bmp(image);

    std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> surface(
        SDL_LoadBMP_RW(SDL_RWFromConstMem(file.data(), int(file.size())), 1), SDL_FreeSurface);
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    ASSERT_EQ(surface->w, image.width);
    ASSERT_EQ(surface->h, image.height);
    ASSERT_EQ(surface->format->BitsPerPixel, 8);
    const SDL_Palette* palette = surface->format->palette;
    ASSERT_NE(palette, nullptr);
    // Only the written entries are compared; the loaded palette may hold more.
    ASSERT_GE(palette->ncolors, int(image.palette.size()));
    for (size_t i = 0; i < image.palette.size(); ++i) {
        EXPECT_EQ(palette->colors[i].r, image.palette[i].r) << "entry " << i;
        EXPECT_EQ(palette->colors[i].g, image.palette[i].g) << "entry " << i;
        EXPECT_EQ(palette->colors[i].b, image.palette[i].b) << "entry " << i;
    }
    for (int y = 0; y < image.height; ++y) {
        // Rows are read through the pitch, which may be larger than the width.
        const auto* row = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch;
        for (int x = 0; x < image.width; ++x) ASSERT_EQ(row[x], image.at(x, y)) << "pixel " << x << "," << y;
    }
}

// Widths 1 to 5 cover every amount of row padding; one row and odd heights catch a flipped or
// shifted row order.
INSTANTIATE_TEST_SUITE_P(Shapes, BmpRoundTrip,
                         testing::Values(BmpCase{1, 1, 2}, BmpCase{2, 3, 2}, BmpCase{3, 5, 16}, BmpCase{4, 2, 7},
                                         BmpCase{5, 7, 256}, BmpCase{17, 17, 256}, BmpCase{204, 20, 100}));

TEST(BmpWriter, HeaderFieldsMatchTheLayout) {
    const IndexedImage image = make_pattern({5, 3, 16});
    const std::vector<uint8_t> file = encode_bmp(image);
    const auto read32 = [&](size_t offset) {
        return uint32_t(file[offset]) | uint32_t(file[offset + 1]) << 8 | uint32_t(file[offset + 2]) << 16 |
               uint32_t(file[offset + 3]) << 24;
    };
    // A row of 5 one-byte pixels is padded up to the next multiple of 4, which is 8.
    const uint32_t stride = 8;
    // 14-byte file header, 40-byte info header, then 16 palette entries of 4 bytes each: 118.
    const uint32_t pixel_offset = 14 + 40 + 16 * 4;
    // These offsets are the standard BMP fields: file size at 2, pixel offset at 10, info header
    // size at 14, bits per pixel at 28, and colours used at 46.
    EXPECT_EQ(read32(2), file.size());
    EXPECT_EQ(read32(10), pixel_offset);
    EXPECT_EQ(read32(14), 40u);
    EXPECT_EQ(file[28], 8);
    EXPECT_EQ(read32(46), 16u);
    // 118 + 8 × 3 rows = 142 bytes.
    ASSERT_EQ(file.size(), pixel_offset + stride * 3);
    // Bottom-up: the file's first row is the picture's last.
    for (int x = 0; x < 5; ++x) EXPECT_EQ(file[pixel_offset + x], image.at(x, 2));
    // Bytes 5 to 7 of each row are padding and must be zero.
    for (uint32_t pad = 5; pad < stride; ++pad) EXPECT_EQ(file[pixel_offset + pad], 0);
}

}  // namespace
