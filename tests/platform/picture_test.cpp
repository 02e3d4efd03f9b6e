// The platform's own pixel work: BMP decoding (depths, row order, damaged files) and the stretch
// where a rectangle leaves its picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/picture.h"

using namespace platform::internal;

namespace {

// Writes the low 16 bits of value little-endian, as BMP stores its fields.
void put16(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    bytes[at] = uint8_t(value);
    bytes[at + 1] = uint8_t(value >> 8);
}

void put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    put16(bytes, at, value);
    put16(bytes, at + 2, value >> 16);
}

// Describes a BMP to build. Each row is given as its stored bytes, so the test itself packs pixels
// narrower than a byte.
struct BmpLayout {
    int32_t width;
    int32_t height;
    int depth;
    std::vector<uint32_t> palette;           // 0xRRGGBB
    std::vector<std::vector<uint8_t>> rows;  // each row's stored bytes, top row first
    bool top_down = false;
    uint32_t compression = 0;
};

// A BMP file with a 40-byte info header; rows padded to 4 bytes, stored bottom-up unless top_down.
std::vector<uint8_t> make_bmp(const BmpLayout& layout) {
    // Bits per row are rounded up to a multiple of 32, then turned into bytes. For example, 9
    // pixels at 1 bit give (9 + 31) / 32 * 4 = 4, and 2 pixels at 24 bits give 79 / 32 * 4 = 8.
    const size_t row_bytes = (size_t(layout.width) * layout.depth + 31) / 32 * 4;
    // The file header takes 14 bytes and the info header 40, followed by 4 bytes per palette
    // entry.
    const size_t pixels_at = 14 + 40 + 4 * layout.palette.size();
    std::vector<uint8_t> bytes(pixels_at + row_bytes * layout.rows.size());
    bytes[0] = 'B';
    bytes[1] = 'M';
    // These are the standard BMP fields: file size at 2 and pixel offset at 10. Header size,
    // width, height, planes and bit depth follow from 14, with compression at 30 and the palette
    // count at 46.
    put32(bytes, 2, uint32_t(bytes.size()));
    put32(bytes, 10, uint32_t(pixels_at));
    put32(bytes, 14, 40);
    put32(bytes, 18, uint32_t(layout.width));
    put32(bytes, 22, uint32_t(layout.top_down ? -layout.height : layout.height));
    put16(bytes, 26, 1);
    put16(bytes, 28, uint32_t(layout.depth));
    put32(bytes, 30, layout.compression);
    put32(bytes, 46, uint32_t(layout.palette.size()));
    for (size_t i = 0; i < layout.palette.size(); ++i) put32(bytes, 54 + 4 * i, layout.palette[i]);
    for (size_t y = 0; y < layout.rows.size(); ++y) {
        // Bottom-up files store the layout's top row last, so row y goes to slot rows.size() - 1 -
        // y.
        const size_t stored = layout.top_down ? y : layout.rows.size() - 1 - y;
        std::copy(layout.rows[y].begin(), layout.rows[y].end(), bytes.begin() + long(pixels_at + stored * row_bytes));
    }
    return bytes;
}

// Reads each decoded pixel as a 32-bit value, row by row, so the result compares directly with the
// 0xRRGGBB expectations.
std::vector<uint32_t> pixels_of(const Picture& picture) {
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < picture.height; ++y)
        for (int32_t x = 0; x < picture.width; ++x)
            pixels.push_back(reinterpret_cast<const uint32_t*>(picture.row(y))[x]);
    return pixels;
}

constexpr uint32_t RED = 0xFF0000, GREEN = 0x00FF00, BLUE = 0x0000FF, GREY = 0x808080;

struct DecodeCase {
    std::string name;
    BmpLayout layout;
    std::vector<uint32_t> pixels;  // expected, rows packed; empty when the file must be refused
};

class BmpDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(BmpDecodeTest, GivesThePixelsOrRefuses) {
    const DecodeCase& c = GetParam();
    const std::vector<uint8_t> file = make_bmp(c.layout);
    Picture picture;
    int32_t depth = 0;
    const bool decoded = decode_bmp(file.data(), file.size(), &picture, &depth);
    // An empty expectation means decode_bmp must return false. Otherwise the depth, the size and
    // every pixel are checked.
    ASSERT_EQ(decoded, !c.pixels.empty());
    if (!decoded) return;
    EXPECT_EQ(depth, c.layout.depth);
    EXPECT_EQ(picture.width, c.layout.width);
    EXPECT_EQ(picture.height, c.layout.height);
    EXPECT_EQ(pixels_of(picture), c.pixels);
}

// In FourBitsTopDown the high nibble comes first: 0x01, 0x20 give indices 0, 1, 2, and 0x22, 0x10
// give 2, 2, 1. OneBitAcrossAByte reads 0xA5 from the top as the bits 1 0 1 0 0 1 0 1.
// TwentyFourBits stores blue, green, red, so 03 02 01 becomes 0x010203. The last four files are
// refused: index 5 with only two palette entries, compression 1, 16 bits, and a width of 0.
INSTANTIATE_TEST_SUITE_P(Files, BmpDecodeTest,
                         ::testing::Values(DecodeCase{"EightBitsBottomUp",
                                                      {3, 2, 8, {RED, GREEN, BLUE}, {{0, 1, 2}, {2, 2, 0}}},
                                                      {RED, GREEN, BLUE, BLUE, BLUE, RED}},
                                           DecodeCase{"FourBitsTopDown",
                                                      {3, 2, 4, {RED, GREEN, BLUE}, {{0x01, 0x20}, {0x22, 0x10}}, true},
                                                      {RED, GREEN, BLUE, BLUE, BLUE, GREEN}},
                                           // Nine pixels: the ninth is the top bit of the row's second byte.
                                           DecodeCase{"OneBitAcrossAByte",
                                                      {9, 1, 1, {GREY, GREEN}, {{0xA5, 0x80}}},
                                                      {GREEN, GREY, GREEN, GREY, GREY, GREEN, GREY, GREEN, GREEN}},
                                           DecodeCase{"TwentyFourBits",
                                                      {2, 1, 24, {}, {{0x03, 0x02, 0x01, 0xFF, 0x00, 0x80}}},
                                                      {0x010203, 0x8000FF}},
                                           DecodeCase{"IndexBeyondThePalette", {2, 1, 8, {RED, GREEN}, {{1, 5}}}, {}},
                                           DecodeCase{
                                               "RunLengthCompressed", {2, 1, 8, {RED, GREEN}, {{0, 1}}, false, 1}, {}},
                                           DecodeCase{"SixteenBits", {2, 1, 16, {}, {{0, 0, 0, 0}}}, {}},
                                           DecodeCase{"NoWidth", {0, 1, 8, {RED}, {{}}}, {}}),
                         [](const ::testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

TEST(BmpDecode, EveryPrefixOfAFileIsRefused) {
    const std::vector<uint8_t> file =
        make_bmp({5, 3, 4, {RED, GREEN, BLUE}, {{0x01, 0x20, 0x10}, {0x22, 0x10, 0x00}, {0x00, 0x00, 0x00}}});
    Picture picture;
    int32_t depth = 0;
    // The whole file decodes, so each refusal below comes from the missing bytes alone.
    ASSERT_TRUE(decode_bmp(file.data(), file.size(), &picture, &depth));
    for (size_t size = 0; size < file.size(); ++size) {
        // A copy of exactly `size` bytes, so that the address sanitizer sees any read past it.
        const std::vector<uint8_t> prefix(file.begin(), file.begin() + long(size));
        EXPECT_FALSE(decode_bmp(prefix.data(), prefix.size(), &picture, &depth)) << size;
    }
}

// A 2 x 2 XRGB8888 source: RED GREEN over BLUE GREY.
Picture quadrants() {
    Picture source;
    make_picture(&source, 2, 2, PixelLayout::xrgb8888);
    const uint32_t colours[4] = {RED, GREEN, BLUE, GREY};
    for (int i = 0; i < 4; ++i) reinterpret_cast<uint32_t*>(source.row(i / 2))[i % 2] = colours[i];
    return source;
}

std::vector<uint16_t> rgb565_pixels(const Picture& picture) {
    std::vector<uint16_t> pixels;
    for (int32_t y = 0; y < picture.height; ++y)
        for (int32_t x = 0; x < picture.width; ++x)
            pixels.push_back(reinterpret_cast<const uint16_t*>(picture.row(y))[x]);
    return pixels;
}

// These are the RGB565 forms of RED, GREEN, BLUE and GREY, and O marks a pixel left at 0. For
// GREY, 0x80 gives 16 << 11 | 32 << 5 | 16 = 0x8410.
constexpr uint16_t R = 0xF800, G = 0x07E0, B = 0x001F, Y = 0x8410, O = 0;

TEST(Stretch, ADestinationLeavingThePictureKeepsItsVisiblePartInProportion) {
    Picture target;
    make_picture(&target, 4, 4, PixelLayout::rgb565);
    // Doubled onto (-2, 0)..(2, 4): only the source's right column is left, twice as wide.
    stretch_rect(&target, {-2, 0, 2, 4}, quadrants(), {0, 0, 2, 2});
    // Target columns 0..1 both come from source column 1, so GREEN is on top and GREY below.
    // Columns 2..3 lie outside the rectangle and stay 0.
    EXPECT_EQ(rgb565_pixels(target), (std::vector<uint16_t>{G, G, O, O, G, G, O, O, Y, Y, O, O, Y, Y, O, O}));
}

TEST(Stretch, ASourceLeavingThePictureMovesTheTargetEdgeInProportion) {
    Picture target;
    make_picture(&target, 4, 2, PixelLayout::rgb565);
    // Source columns -1..1 onto 0..4: column -1 does not exist, so the target's left half stays.
    stretch_rect(&target, {0, 0, 4, 2}, quadrants(), {-1, 0, 1, 2});
    // Each source column is 2 target columns wide. Column -1 would fill 0..1, and column 0 fills
    // 2..3 with RED over BLUE; source and target are both 2 high.
    EXPECT_EQ(rgb565_pixels(target), (std::vector<uint16_t>{O, O, R, R, O, O, B, B}));
}

TEST(Stretch, RectanglesFarOutsideDrawNothing) {
    Picture target;
    make_picture(&target, 4, 2, PixelLayout::rgb565);
    // One rectangle lies wholly right of the 4-wide target, and the other lies left of and partly
    // above it, with coordinates close to the int32 limit. All eight pixels stay 0.
    stretch_rect(&target, {2000000000, 0, 2100000000, 2}, quadrants(), {0, 0, 2, 2});
    stretch_rect(&target, {-2100000000, -5, -2000000000, 2}, quadrants(), {0, 0, 2, 2});
    EXPECT_EQ(rgb565_pixels(target), std::vector<uint16_t>(8, O));
}

// Each 5- or 6-bit channel fills 8 bits by repeating its top bits below them. Red 10000b becomes
// 10000100b = 0x84, green 100000b becomes 10000010b = 0x82, and blue 00001b becomes 00001000b =
// 0x08.
TEST(Widen, EachChannelRepeatsItsTopBitsBelowThem) {
    EXPECT_EQ(platform::widen_rgb565(0xFFFF), 0xFFFFFFu);
    EXPECT_EQ(platform::widen_rgb565(0x0000), 0u);
    // red 10000b, green 100000b, blue 00001b
    EXPECT_EQ(platform::widen_rgb565(0x8401), 0x848208u);
}

}  // namespace
