/*
 * Checks OffscreenSurface and put_pixel16 against the headless platform, on top of the display the
 * shared fixture opens. Each test fills a surface through make, which locks it, writes every pixel
 * through put_pixel16 and unlocks it, and then reads results back with read_pixels. The blit tests
 * pass positions that are partly or wholly off the destination, show that a clipped destination
 * such as the display trims them, and show that an offscreen surface without a clipper rejects
 * them. The rest cover what lock, unlock, create, fill and release do when called twice, on an
 * empty object, or when the platform fails.
 */
#include <cstring>
#include <vector>

#include "display/offscreen_surface.h"
#include "platform/headless.h"
#include "tests/platform/fixtures.h"

using namespace platform;

namespace {

// TearDown releases source and target whether or not a test created them, so each test can return
// early after a failed assertion without leaving a surface held.
class SurfaceTest : public DisplayTest {
protected:
    // An offscreen surface whose pixel (x, y) is value(x, y).
    template <typename Value>
    void make(OffscreenSurface& surface, int w, int h, Value value) {
        // A failed assertion here only leaves make; the caller goes on with an empty surface, and
        // its own checks then fail.
        ASSERT_EQ(surface.create(display.direct_draw, w, h, CAPS_VIDEO_MEMORY), 1);
        uint8_t* bits = surface.lock();
        ASSERT_NE(bits, nullptr);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) put_pixel16(bits, surface.pitch, x, y, value(x, y));
        surface.unlock();
    }

    void TearDown() override {
        source.release();
        target.release();
        DisplayTest::TearDown();
    }

    OffscreenSurface source;
    OffscreenSurface target;
};

TEST_F(SurfaceTest, SecondLockReturnsTheSamePointerAndOneUnlockEndsIt) {
    ASSERT_EQ(source.create(display.direct_draw, 8, 8, CAPS_SYSTEM_MEMORY), 1);
    uint8_t* first = source.lock();
    ASSERT_NE(first, nullptr);
    // Eight 16-bit pixels need at least 16 bytes a row; the pitch may be wider.
    EXPECT_GE(source.pitch, 16);
    // A second lock returns the first pointer, and a single unlock then ends the lock, clearing
    // locked_bits and pitch.
    EXPECT_EQ(source.lock(), first);
    EXPECT_EQ(source.unlock(), 1);
    EXPECT_EQ(source.locked_bits, nullptr);
    EXPECT_EQ(source.pitch, 0);
    EXPECT_EQ(source.unlock(), 0);
    // Really unlocked: it can be locked again and blitted from.
    EXPECT_NE(source.lock(), nullptr);
    EXPECT_EQ(source.unlock(), 1);
}

TEST(PutPixel16, StoresLittleEndianAtPitchTimesYPlusTwiceX) {
    std::vector<uint8_t> bits(1280 * 3, 0xEE);
    // Pixel (3, 2) at pitch 1280 starts at 2 * 1280 + 2 * 3 = 2566: low byte 0x34 there, high byte
    // 0x12 at 2567, and every other byte keeps its 0xEE.
    EXPECT_EQ(put_pixel16(bits.data(), 1280, 3, 2, 0x1234), 1);
    EXPECT_EQ(bits[2566], 0x34);
    EXPECT_EQ(bits[2567], 0x12);
    for (size_t i = 0; i < bits.size(); ++i)
        if (i != 2566 && i != 2567) {
            ASSERT_EQ(bits[i], 0xEE) << "byte " << i;
        }
}

TEST_F(SurfaceTest, FillSetsEveryPixel) {
    make(source, 13, 7, [](int x, int y) { return static_cast<uint16_t>(x * 31 + y + 1); });
    // Zero is included because it is the colour key of the keyed blit, and fill must still write
    // it.
    for (uint32_t colour : {0xF81Fu, 0u}) {
        EXPECT_EQ(source.fill(colour), 1);
        for (uint16_t pixel : read_pixels(source)) ASSERT_EQ(pixel, colour);
    }
}

TEST_F(SurfaceTest, CreateRecordsSizeAndDepth) {
    ASSERT_EQ(source.create(display.direct_draw, 306, 20, CAPS_VIDEO_MEMORY), 1);
    EXPECT_EQ(source.width, 306);
    EXPECT_EQ(source.height, 20);
    EXPECT_EQ(source.bits_per_pixel, 16);
}

// Every RGB565 value goes through the keyed blit unchanged, except the key 0, which leaves the
// destination as it was.
TEST_F(SurfaceTest, KeyedBlitCopiesEveryValueExactlyButTheKey) {
    // A 256 by 256 surface whose pixel at index y * 256 + x holds that same number, so each 16-bit
    // value appears exactly once and lands at the same index in the target.
    make(source, 256, 256, [](int x, int y) { return static_cast<uint16_t>(y * 256 + x); });
    make(target, 256, 256, [](int, int) { return uint16_t{0xABCD}; });
    EXPECT_EQ(source.blit_keyed(target, 0, 0, 256, 256, 0, 0), 1);
    std::vector<uint16_t> pixels = read_pixels(target);
    ASSERT_EQ(pixels.size(), 65536u);
    EXPECT_EQ(pixels[0], 0xABCD);
    // Index 0 holds the key, so the target keeps its 0xABCD there, and every other index must
    // equal its own number.
    for (uint32_t value = 1; value < 65536; ++value) ASSERT_EQ(pixels[value], value);
}

TEST_F(SurfaceTest, BlitTakesTheSourceRectangleToTheDestinationPosition) {
    make(source, 20, 10, [](int x, int y) { return static_cast<uint16_t>(0x100 * y + x + 1); });
    make(target, 16, 16, [](int, int) { return uint16_t{0x7777}; });
    // Arguments are destination x and y, width and height, then source x and y: source rows 6 to
    // 8, columns 12 to 16, go to target rows 4 to 6, columns 9 to 13.
    EXPECT_EQ(source.blit_keyed(target, 9, 4, 5, 3, 12, 6), 1);
    std::vector<uint16_t> pixels = read_pixels(target);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            bool inside = x >= 9 && x < 14 && y >= 4 && y < 7;
            // Target (9, 4) reads source (12, 6), whose value is 0x100 * 6 + 12 + 1.
            uint16_t expected = inside ? 0x100 * (y - 4 + 6) + (x - 9 + 12) + 1 : 0x7777;
            ASSERT_EQ(pixels[y * 16 + x], expected) << x << "," << y;
        }
}

TEST_F(SurfaceTest, GlyphAtMinusFiveOnTheClippedDisplayDrawsItsRightTwelveColumns) {
    // A glyph whose columns 0, 7 and 14 are black (transparent); column x is colour 0x40 + x.
    make(source, 18, 18, [](int x, int) { return static_cast<uint16_t>(x % 7 == 0 ? 0 : 0x40 + x); });
    display.fill(0x1111);
    // Only 17 of the 18 columns and rows are blitted. At x = -5, glyph columns 5 to 16 land on
    // screen columns 0 to 11, and rows 0 to 16 land on screen rows 30 to 46.
    EXPECT_EQ(source.blit_keyed(display, -5, 30, 17, 17, 0, 0), 1);
    std::vector<uint16_t> screen = read_pixels(display);
    ASSERT_EQ(screen.size(), 640u * 480u);
    for (int y = 28; y < 50; ++y)
        for (int x = 0; x < 20; ++x) {
            int glyph_x = x + 5;
            // Glyph columns 7 and 14 fall inside the visible part and hold the key, so screen
            // columns 2 and 9 keep 0x1111.
            bool covered = x < 12 && y >= 30 && y < 47;
            uint16_t expected = covered && glyph_x % 7 != 0 ? 0x40 + glyph_x : 0x1111;
            ASSERT_EQ(screen[y * 640 + x], expected) << x << "," << y;
        }
}

TEST_F(SurfaceTest, BlitAtMinusOneHundredDrawsTheVisiblePartOnly) {
    make(source, 306, 20, [](int x, int) { return static_cast<uint16_t>(x + 1); });
    display.fill(0);
    // With 100 columns cut off on the left, screen column x shows source column x + 100, whose
    // value is x + 101, for columns 0 to 205 (306 - 100 = 206 columns).
    EXPECT_EQ(source.blit_keyed(display, -100, 338, 306, 20, 0, 0), 1);
    std::vector<uint16_t> screen = read_pixels(display);
    for (int x = 0; x < 640; ++x) {
        uint16_t expected = x < 206 ? x + 101 : 0;
        ASSERT_EQ(screen[338 * 640 + x], expected) << x;
    }
    // Entirely off the screen: accepted, nothing drawn.
    display.fill(0);
    EXPECT_EQ(source.blit_keyed(display, 640, 338, 306, 20, 0, 0), 1);
    for (uint16_t pixel : read_pixels(display)) ASSERT_EQ(pixel, 0);
}

TEST_F(SurfaceTest, BlitLeavingAnUnclippedDestinationFailsAndDrawsNothing) {
    make(source, 8, 8, [](int, int) { return uint16_t{0x00FF}; });
    make(target, 16, 16, [](int, int) { return uint16_t{0x1234}; });
    // Without a clipper the offscreen target is not trimmed: a rectangle past its left edge, or
    // reaching column 17 of a 16-wide surface, makes the blit fail.
    EXPECT_EQ(source.blit_keyed(target, -2, 0, 8, 8, 0, 0), 0);
    EXPECT_EQ(source.blit_keyed(target, 10, 10, 8, 8, 0, 0), 0);
    // A source rectangle outside the source fails even on a clipped destination.
    EXPECT_EQ(source.blit_keyed(display, 0, 0, 8, 8, 4, 0), 0);
    for (uint16_t pixel : read_pixels(target)) ASSERT_EQ(pixel, 0x1234);
}

TEST_F(SurfaceTest, BlitFailsWhileEitherSideIsLocked) {
    make(source, 8, 8, [](int, int) { return uint16_t{0x00FF}; });
    make(target, 8, 8, [](int, int) { return uint16_t{0x1234}; });
    // Either side being locked makes blit_keyed return 0. The last blit shows the unlocks really
    // ended both locks.
    ASSERT_NE(source.lock(), nullptr);
    EXPECT_EQ(source.blit_keyed(target, 0, 0, 8, 8, 0, 0), 0);
    source.unlock();
    ASSERT_NE(target.lock(), nullptr);
    EXPECT_EQ(source.blit_keyed(target, 0, 0, 8, 8, 0, 0), 0);
    target.unlock();
    EXPECT_EQ(source.blit_keyed(target, 0, 0, 8, 8, 0, 0), 1);
}

TEST_F(SurfaceTest, ObjectsHoldingNoSurfaceAreSafe) {
    OffscreenSurface empty;
    EXPECT_EQ(empty.lock(), nullptr);
    EXPECT_EQ(empty.unlock(), 0);
    // On an object with no surface, fill still returns 1, while lock, unlock, copy_bitmap and
    // blits in either direction report failure.
    EXPECT_EQ(empty.fill(0x1234), 1);
    EXPECT_EQ(empty.copy_bitmap(nullptr, 0, 0, 0, 0), 0);
    make(source, 4, 4, [](int, int) { return uint16_t{0xFFFF}; });
    EXPECT_EQ(empty.blit_keyed(display, 0, 0, 4, 4, 0, 0), 0);
    EXPECT_EQ(source.blit_keyed(empty, 0, 0, 4, 4, 0, 0), 0);
    EXPECT_EQ(empty.release(), 1);
    EXPECT_EQ(source.release(), 1);
    // release is repeatable and empties surface, after which blits from that object fail again.
    EXPECT_EQ(source.release(), 1);
    EXPECT_EQ(source.surface, nullptr);
    EXPECT_EQ(source.blit_keyed(display, 0, 0, 4, 4, 0, 0), 0);
}

TEST_F(SurfaceTest, FailedCreationHoldsNothing) {
    // A failed platform create leaves surface null, and so do a null draw object and a zero width,
    // which are rejected.
    headless_fail(Failure::create_surface);
    EXPECT_EQ(source.create(display.direct_draw, 8, 8, CAPS_VIDEO_MEMORY), 0);
    EXPECT_EQ(source.surface, nullptr);
    headless_clear_failures();
    EXPECT_EQ(source.create(nullptr, 8, 8, CAPS_VIDEO_MEMORY), 0);
    EXPECT_EQ(source.create(display.direct_draw, 0, 8, CAPS_VIDEO_MEMORY), 0);
    EXPECT_EQ(source.surface, nullptr);
}

TEST_F(SurfaceTest, FailedLockAndUnlockKeepTheState) {
    ASSERT_EQ(source.create(display.direct_draw, 8, 8, CAPS_VIDEO_MEMORY), 1);
    // A failed lock leaves pitch at 0 and no pointer, and the next lock after the failure is
    // cleared succeeds.
    headless_fail(Failure::lock);
    EXPECT_EQ(source.lock(), nullptr);
    EXPECT_EQ(source.pitch, 0);
    headless_clear_failures();
    uint8_t* bits = source.lock();
    ASSERT_NE(bits, nullptr);
    headless_fail(Failure::unlock);
    // A failed unlock keeps the lock: locked_bits still points at the same memory, so a later
    // unlock can end it.
    EXPECT_EQ(source.unlock(), 0);
    EXPECT_EQ(source.locked_bits, bits);
    headless_clear_failures();
    EXPECT_EQ(source.unlock(), 1);
}

}  // namespace
