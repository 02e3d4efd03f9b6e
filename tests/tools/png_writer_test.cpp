// The PNG writer read back by libpng, and the desktop icon it writes: transparent around the
// badge, and on black the same picture as icon 107.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <vector>

#include "tools/make_assets/assets.h"
#include "tools/png/png_writer.h"

namespace {

// Every byte differs from its neighbours, alpha included.
std::vector<uint8_t> pattern(int width, int height) {
    // The size is computed in size_t: 256 × 3 × 4 = 3,072 bytes for the widest shape.
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    // The cast keeps the low 8 bits: bytes 3 and 4 are 111 and 149 (4 × 37 + 1), so the i / 4 term
    // also shifts each pixel's bytes.
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 37 + i / 4);
    return rgba;
}

struct Shape {
    int width;
    int height;
};

class PngRoundTrip : public testing::TestWithParam<Shape> {};

TEST_P(PngRoundTrip, LibpngReadsBackTheSizeAndEveryByte) {
    const auto [width, height] = GetParam();
    const std::vector<uint8_t> pixels = pattern(width, height);
    const std::vector<uint8_t> file = encode_png(width, height, pixels);
    ASSERT_FALSE(file.empty());

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // Only the header is read here, so width and height can be checked before any pixels are
    // decoded.
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, file.data(), file.size())) << image.message;
    EXPECT_EQ(image.width, static_cast<png_uint_32>(width));
    EXPECT_EQ(image.height, static_cast<png_uint_32>(height));
    // The format must be set before PNG_IMAGE_SIZE, which sizes the buffer at 4 bytes per pixel
    // for RGBA.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> read(PNG_IMAGE_SIZE(image));
    // A row stride of 0 lets libpng derive the stride from the width and format.
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, read.data(), 0, nullptr)) << image.message;
    EXPECT_EQ(read, pixels);
}

// The shapes include a single pixel, odd widths and a wide, short image.
INSTANTIATE_TEST_SUITE_P(Shapes, PngRoundTrip, testing::Values(Shape{1, 1}, Shape{3, 2}, Shape{17, 5}, Shape{256, 3}));

TEST(PngWriter, PixelsThatDoNotMatchTheSizeGiveNoFile) {
    // A 2×2 image needs 16 bytes, not 15, and a zero width gives no file even with matching
    // (empty) pixels.
    EXPECT_TRUE(encode_png(2, 2, std::vector<uint8_t>(15)).empty());
    EXPECT_TRUE(encode_png(0, 2, {}).empty());
}

class DesktopIcon : public testing::TestWithParam<int> {};

TEST_P(DesktopIcon, TransparentAroundTheBadgeAndOnBlackThePaintedPicture) {
    const int size = GetParam();
    const IconPainting painting = paint_icon(size);
    const std::vector<uint8_t> rgba = icon_rgba(painting);
    ASSERT_EQ(rgba.size(), static_cast<size_t>(size) * size * 4);
    // Alpha is the fourth byte of pixel (y × size + x).
    const auto alpha = [&](int x, int y) { return rgba[(static_cast<size_t>(y) * size + x) * 4 + 3]; };
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(size - 1, size - 1), 0);
    EXPECT_EQ(alpha(size / 2, size / 2), 255);
    int partly_covered = 0;
    for (int i = 0; i < size * size; ++i) {
        const uint8_t* pixel = &rgba[static_cast<size_t>(i) * 4];
        if (pixel[3] != 0 && pixel[3] != 255) ++partly_covered;
        const Colour& on_black = painting.picture.pixels[static_cast<size_t>(i)];
        const float channels[] = {on_black.r, on_black.g, on_black.b};
        for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(pixel[c] * pixel[3] / 255.0f, channels[c], 1.5f) << "pixel " << i << " channel " << c;
    }
    // The badge's round edge is smoothed, not cut.
    EXPECT_GT(partly_covered, size);
}

// One run for each size in DESKTOP_ICON_SIZES.
INSTANTIATE_TEST_SUITE_P(Sizes, DesktopIcon, testing::ValuesIn(DESKTOP_ICON_SIZES));

}  // namespace
