/*
 * Checks how an OffscreenSurface takes pictures from 8-bit BMP resources on the headless backend.
 * BitmapTest builds four bitmaps from one palette in SetUp, and DisplayTest opens a 640 x 480 x 16
 * Display. Each test makes the surface from display.direct_draw, loads or copies a bitmap, and
 * compares read_pixels with the RGB565 form of the expected palette index. The failure paths are
 * reached through headless_fail and by locking the surface.
 */
#include <string>
#include <vector>

#include "display/offscreen_surface.h"
#include "platform/error.h"
#include "platform/gdi.h"
#include "platform/headless.h"
#include "platform/window.h"
#include "tests/platform/fixtures.h"

using namespace platform;

namespace {

// Colours whose low bits differ from what RGB565 keeps, black, white and one that rounds to 0.
const std::vector<SDL_Color> PALETTE = {{0, 0, 0, 255},          {0x12, 0x34, 0x56, 255}, {255, 255, 255, 255},
                                        {0x07, 0x03, 0x07, 255}, {0x08, 0x04, 0x08, 255}, {200, 100, 50, 255},
                                        {0x80, 0x7F, 0x81, 255}, {0xF9, 0x0B, 0x3C, 255}};

constexpr int PICTURE = 201;    // 7 x 5, index (x + 2y) % 8
constexpr int QUADRANTS = 202;  // 2 x 2, indices 1, 2, 5, 7
constexpr int GRID = 203;       // 4 x 4, index (x + 4y) % 8
constexpr int DAMAGED = 204;    // the first 20 bytes of PICTURE's file

class BitmapTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        std::vector<uint8_t> picture(7 * 5);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) picture[y * 7 + x] = (x + 2 * y) % 8;
        add_resource("BITMAP", PICTURE, make_bmp8(7, 5, PALETTE, picture));
        add_resource("BITMAP", QUADRANTS, make_bmp8(2, 2, PALETTE, {1, 2, 5, 7}));
        std::vector<uint8_t> grid(16);
        for (int i = 0; i < 16; ++i) grid[i] = i % 8;
        add_resource("BITMAP", GRID, make_bmp8(4, 4, PALETTE, grid));
        std::vector<unsigned char> damaged = make_bmp8(7, 5, PALETTE, picture);
        // Cut to 20 bytes, so the resource begins like PICTURE's file but ends before its headers
        // are complete.
        damaged.resize(20);
        add_resource("BITMAP", DAMAGED, damaged);
    }

    void TearDown() override {
        // The surface was made from the display's draw object, so it is released before
        // DisplayTest releases the Display.
        surface.release();
        DisplayTest::TearDown();
    }

    // The value a pixel of palette index `index` should hold once the bitmap reaches a 16-bit
    // surface.
    uint16_t colour(int index) { return rgb565(PALETTE[index]); }

    OffscreenSurface surface;
};

TEST_F(BitmapTest, EqualSizesCopyEveryPixelWithTheTopBitsOfEachChannel) {
    ASSERT_EQ(surface.create(display.direct_draw, 7, 5, CAPS_SYSTEM_MEMORY), 1);
    EXPECT_EQ(surface.load_bitmap(PICTURE, 0, 0), 1);
    std::vector<uint16_t> pixels = read_pixels(surface);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) ASSERT_EQ(pixels[y * 7 + x], colour((x + 2 * y) % 8)) << x << "," << y;
    // Index 3 is {7, 3, 7}, and 7 >> 3, 3 >> 2 and 7 >> 3 are all 0. Index 4 is {8, 4, 8}, which
    // gives 1 << 11 | 1 << 5 | 1 = 0x0821.
    EXPECT_EQ(colour(3), 0);
    EXPECT_EQ(colour(4), 0x0821);
}

TEST_F(BitmapTest, CreateFromBitmapTakesTheBitmapsSizeAndPicture) {
    EXPECT_EQ(surface.create_from_bitmap(display.direct_draw, PICTURE, CAPS_VIDEO_MEMORY), 1);
    ASSERT_NE(surface.surface, nullptr);
    EXPECT_EQ(surface.width, 7);
    EXPECT_EQ(surface.height, 5);
    EXPECT_EQ(surface.bits_per_pixel, 16);
    // Pixel (4, 3) has index (4 + 2 * 3) % 8 = 2, which is white.
    EXPECT_EQ(read_pixels(surface)[3 * 7 + 4], colour((4 + 6) % 8));
}

TEST_F(BitmapTest, UnknownBitmapLoadsNothingAndCreatesNothing) {
    EXPECT_EQ(surface.create_from_bitmap(display.direct_draw, 999, CAPS_VIDEO_MEMORY), 0);
    EXPECT_EQ(surface.surface, nullptr);
    ASSERT_EQ(surface.create(display.direct_draw, 4, 4, CAPS_SYSTEM_MEMORY), 1);
    surface.fill(0x5555);
    EXPECT_EQ(surface.load_bitmap(999, 0, 0), 0);
    for (uint16_t pixel : read_pixels(surface)) ASSERT_EQ(pixel, 0x5555);
}

TEST_F(BitmapTest, ABitmapThatCannotBeLoadedSaysWhy) {
    struct {
        int id;
        int width;
        int height;
        const char* reason;
    } cases[] = {{999, 0, 0, "the program has no bitmap 999"},
                 {DAMAGED, 0, 0, "bitmap 204 is not a BMP file that can be read"},
                 {PICTURE, 20000, 0, "bitmap 201 cannot be scaled to 20000x5"}};
    // The PICTURE case shows that its height of 0 became the bitmap's own 5 in the reason, so the
    // failure comes from the width of 20000.
    for (const auto& c : cases) {
        clear_error();
        EXPECT_EQ(load_bitmap(program_module(), c.id, c.width, c.height), nullptr) << c.reason;
        EXPECT_STREQ(last_error(), c.reason);
    }
}

TEST_F(BitmapTest, AnotherSizeIsStretchedToFillTheSurface) {
    ASSERT_EQ(surface.create(display.direct_draw, 6, 4, CAPS_VIDEO_MEMORY), 1);
    EXPECT_EQ(surface.load_bitmap(QUADRANTS, 0, 0), 1);
    std::vector<uint16_t> pixels = read_pixels(surface);
    const int quadrant[2][2] = {{1, 2}, {5, 7}};
    // Stretching 2 x 2 to 6 x 4 gives each source pixel a 3 x 2 block. For example, pixel (4, 3)
    // reads quadrant[1][1], which is index 7.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) ASSERT_EQ(pixels[y * 6 + x], colour(quadrant[y / 2][x / 3])) << x << "," << y;
}

TEST_F(BitmapTest, LoadingAtASizeScalesTheBitmap) {
    // A height of 0 keeps the bitmap's own height, so asking for width 6 gives 6 x 2.
    Bitmap* bitmap = load_bitmap(program_module(), QUADRANTS, 6, 0);
    ASSERT_NE(bitmap, nullptr);
    BitmapInfo info{};
    ASSERT_TRUE(get_bitmap_info(bitmap, &info));
    EXPECT_EQ(info.width, 6);
    EXPECT_EQ(info.height, 2);
    ASSERT_EQ(surface.create(display.direct_draw, 6, 2, CAPS_VIDEO_MEMORY), 1);
    EXPECT_EQ(surface.copy_bitmap(bitmap, 0, 0, 0, 0), 1);
    std::vector<uint16_t> pixels = read_pixels(surface);
    // Each source column became 3 wide: x = 2 is still column 0 (index 1), x = 3 is column 1
    // (index 2), and x = 5 on row 1 is index 7.
    EXPECT_EQ(pixels[2], colour(1));
    EXPECT_EQ(pixels[3], colour(2));
    EXPECT_EQ(pixels[6 + 5], colour(7));
    delete_bitmap(bitmap);

    Bitmap* original = load_bitmap(program_module(), PICTURE, 0, 0);
    ASSERT_TRUE(get_bitmap_info(original, &info));
    EXPECT_EQ(info.width, 7);
    EXPECT_EQ(info.height, 5);
    EXPECT_EQ(info.bits_per_pixel, 8);
    delete_bitmap(original);
}

TEST_F(BitmapTest, SourceRectangleChoosesThePartCopied) {
    Bitmap* bitmap = load_bitmap(program_module(), GRID, 0, 0);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_EQ(surface.create(display.direct_draw, 2, 2, CAPS_VIDEO_MEMORY), 1);
    // Copies the 2 x 2 part at (2, 1). GRID's indices (x + 4y) % 8 give 6 and 7 on row 1, and 10 %
    // 8 and 11 % 8 on row 2.
    EXPECT_EQ(surface.copy_bitmap(bitmap, 2, 1, 2, 2), 1);
    EXPECT_EQ(read_pixels(surface), (std::vector<uint16_t>{colour(6), colour(7), colour(10 % 8), colour(11 % 8)}));
    delete_bitmap(bitmap);
}

TEST_F(BitmapTest, MissingMemoryContextIsReportedAndCopiesNothing) {
    Bitmap* bitmap = load_bitmap(program_module(), PICTURE, 0, 0);
    ASSERT_EQ(surface.create(display.direct_draw, 7, 5, CAPS_VIDEO_MEMORY), 1);
    surface.fill(0x5555);
    headless_fail(Failure::memory_context);
    ::testing::internal::CaptureStderr();
    // With no memory context, copy_bitmap still returns 1, but it prints its reason to stderr and
    // leaves the 0x5555 fill in place.
    EXPECT_EQ(surface.copy_bitmap(bitmap, 0, 0, 0, 0), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "createcompatible dc failed\n");
    for (uint16_t pixel : read_pixels(surface)) ASSERT_EQ(pixel, 0x5555);
    delete_bitmap(bitmap);
}

TEST_F(BitmapTest, CopyFailsWithoutRestoreOrSurfaceContext) {
    Bitmap* bitmap = load_bitmap(program_module(), PICTURE, 0, 0);
    ASSERT_EQ(surface.create(display.direct_draw, 7, 5, CAPS_VIDEO_MEMORY), 1);
    for (Failure failure : {Failure::restore, Failure::get_dc}) {
        headless_fail(failure);
        // A failed restore or a failed surface context makes copy_bitmap return 0. Each failure is
        // cleared before the next case.
        EXPECT_EQ(surface.copy_bitmap(bitmap, 0, 0, 0, 0), 0);
        headless_clear_failures();
    }
    // While locked the surface's context cannot be had either.
    ASSERT_NE(surface.lock(), nullptr);
    EXPECT_EQ(surface.copy_bitmap(bitmap, 0, 0, 0, 0), 0);
    surface.unlock();
    EXPECT_EQ(surface.copy_bitmap(bitmap, 0, 0, 0, 0), 1);
    delete_bitmap(bitmap);
}

TEST_F(BitmapTest, ACreationThatFailedStillCountsAsLoaded) {
    headless_fail(Failure::create_surface);
    // The result is 1 even though creating the surface failed and surface stays null, so a result
    // of 1 alone does not mean a surface exists.
    EXPECT_EQ(surface.create_from_bitmap(display.direct_draw, PICTURE, CAPS_VIDEO_MEMORY), 1);
    EXPECT_EQ(surface.surface, nullptr);
}

}  // namespace
