// Palette reduction: what the display shows after RGB565 must be what the palette says, and
// only colours that RGB565 turns into 0 may become transparent.
#include <gtest/gtest.h>

#include <set>

#include "tools/make_assets/picture.h"

namespace {

TEST(Quantise, ColoursThatRgb565MakesZeroBecomeIndexZeroAndDarkVisibleOnesDoNot) {
    Picture picture(4, 1);
    picture.at(0, 0) = {0, 0, 0};
    picture.at(1, 0) = {3, 1, 3};  // rounds to 0 in every channel
    picture.at(2, 0) = {8, 4, 8};  // rounds to 1,1,1: dark but visible
    picture.at(3, 0) = {255, 255, 255};
    const IndexedImage image = quantise(picture, Dither::none);

    EXPECT_EQ(image.palette[0], (Rgb8{0, 0, 0}));
    EXPECT_EQ(image.at(0, 0), 0);
    EXPECT_EQ(image.at(1, 0), 0);
    ASSERT_NE(image.at(2, 0), 0);
    EXPECT_EQ(to_rgb565(image.palette[image.at(2, 0)]), 1 << 11 | 1 << 5 | 1);
    EXPECT_EQ(image.palette[image.at(3, 0)], (Rgb8{255, 255, 255}));
}

TEST(Quantise, FewColoursAreKeptExactly) {
    // 240 colours: one palette entry each, besides black.
    Picture picture(15, 16);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 15; ++x) picture.at(x, y) = {float(x * 16), float(y * 16), 200};
    }
    const IndexedImage image = quantise(picture, Dither::none);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 15; ++x) {
            const Rgb8 shown = image.palette[image.at(x, y)];
            EXPECT_EQ(shown.r >> 3, (x * 16 * 31 + 127) / 255) << x << "," << y;
            EXPECT_EQ(shown.g >> 2, (y * 16 * 63 + 127) / 255) << x << "," << y;
        }
    }
}

TEST(Quantise, ManyColoursFitInTheLargestPaletteWithoutTurningTransparent) {
    Picture picture(256, 64);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 256; ++x) picture.at(x, y) = {float(x), float(y * 4), float((x * 3 + y) % 256) + 8};
    }
    const IndexedImage image = quantise(picture, Dither::ordered);
    ASSERT_LE(image.palette.size(), 256u);
    std::set<uint16_t> shown;
    for (size_t i = 1; i < image.palette.size(); ++i) {
        EXPECT_NE(to_rgb565(image.palette[i]), 0) << "entry " << i;
        shown.insert(to_rgb565(image.palette[i]));
    }
    EXPECT_GT(shown.size(), 200u);
    for (uint8_t index : image.pixels) EXPECT_NE(index, 0);
}

}  // namespace
