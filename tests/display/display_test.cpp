/*
 * Checks Display from outside through the headless platform, which can fail a chosen step, record
 * each presented frame, call a hook per flip and drop surfaces. The init tests build a popup
 * window in their fixture and check what init leaves held after success and after each failing
 * step. The DisplayTest cases start from a display the shared fixture has already opened, draw
 * into its back buffer by fill or lock and put_pixel16, and read back either what present handed
 * to the platform or what read_pixels sees. Clip rectangles are checked with a keyed blit from an
 * OffscreenSurface onto the display.
 */
#include <vector>

#include "display/display.h"
#include "display/offscreen_surface.h"
#include "platform/headless.h"
#include "platform/window.h"
#include "tests/platform/fixtures.h"

using namespace platform;

namespace {

// Runs once per Failure value in the parameterised test, and once without any in
// OnlySixteenBitModesOpen. The window is 640 by 480, the size each init call asks for.
class DisplayInitTest : public HeadlessTest, public ::testing::WithParamInterface<Failure> {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        ASSERT_TRUE(register_class({0, default_window_proc, nullptr, "TEST"}));
        window = create_window("TEST", "", STYLE_POPUP | STYLE_VISIBLE, 0, 0, 640, 480);
        ASSERT_NE(window, nullptr);
    }

    Window* window = nullptr;
};

TEST_P(DisplayInitTest, AFailingStepLeavesNothingHeld) {
    // Arms the failure before init, so the step it names fails partway through init and the test
    // checks what init let go of.
    headless_fail(GetParam());
    Display display;
    EXPECT_EQ(display.init(window, 640, 480, 16), 0);
    EXPECT_EQ(display.direct_draw, nullptr);
    EXPECT_EQ(display.primary, nullptr);
    EXPECT_EQ(display.surface, nullptr);
    // Covers the display_mode case as well as the later steps: a mode that had been set must be
    // put back before init returns.
    EXPECT_FALSE(headless_display_mode_set());
    // present on a display that never opened reports failure, while release still reports success.
    EXPECT_EQ(display.present(), 0);
    EXPECT_EQ(display.release(), 1);
}

INSTANTIATE_TEST_SUITE_P(EachStep, DisplayInitTest,
                         ::testing::Values(Failure::draw_create, Failure::cooperative_level, Failure::display_mode,
                                           Failure::create_surface, Failure::attached_surface));

// A 32-bit request fails without holding anything, so the 16-bit init that follows on the same
// object succeeds.
TEST_F(DisplayInitTest, OnlySixteenBitModesOpen) {
    Display display;
    EXPECT_EQ(display.init(window, 640, 480, 32), 0);
    EXPECT_EQ(display.init(window, 640, 480, 16), 1);
    EXPECT_TRUE(headless_display_mode_set());
    EXPECT_EQ(display.width, 640);
    EXPECT_EQ(display.height, 480);
    EXPECT_EQ(display.bits_per_pixel, 16);
    EXPECT_EQ(display.release(), 1);
    // release puts the display mode back, and a second release on the emptied object still returns
    // 1.
    EXPECT_FALSE(headless_display_mode_set());
    EXPECT_EQ(display.surface, nullptr);
    EXPECT_EQ(display.release(), 1);
}

TEST_F(DisplayTest, PresentShowsTheBackBufferAsDrawn) {
    display.fill(0x1234);
    uint8_t* bits = display.lock();
    ASSERT_NE(bits, nullptr);
    // The bottom-right pixel, index 640 * 480 - 1 = 307199 in the presented frame, so one wrong
    // pixel shows whether the pitch and row order were kept.
    put_pixel16(bits, display.pitch, 639, 479, 0xBEEF);
    display.unlock();
    EXPECT_EQ(display.present(), 1);
    ASSERT_EQ(headless_presented_count(), 1u);
    ASSERT_EQ(headless_presented_width(), 640);
    ASSERT_EQ(headless_presented_height(), 480);
    const uint16_t* frame = headless_presented_frame();
    for (int i = 0; i < 640 * 480 - 1; ++i) ASSERT_EQ(frame[i], 0x1234) << i;
    EXPECT_EQ(frame[640 * 480 - 1], 0xBEEF);

    display.fill(0x4321);
    EXPECT_EQ(display.present(), 1);
    EXPECT_EQ(headless_presented_count(), 2u);
    EXPECT_EQ(headless_presented_frame()[0], 0x4321);
}

TEST_F(DisplayTest, PresentWhileLockedRefusesAndAfterUnlockFlips) {
    display.fill(0x0F0F);
    ASSERT_NE(display.lock(), nullptr);
    // A locked back buffer is not flipped: present returns 0 and the platform records no frame.
    EXPECT_EQ(display.present(), 0);
    EXPECT_EQ(headless_presented_count(), 0u);
    EXPECT_EQ(display.unlock(), 1);
    EXPECT_EQ(display.present(), 1);
    EXPECT_EQ(headless_presented_count(), 1u);
    EXPECT_EQ(headless_presented_frame()[1234], 0x0F0F);
}

TEST_F(DisplayTest, PresentHookSeesEveryFlip) {
    std::vector<uint64_t> seen;
    headless_on_present([&](uint64_t count) {
        seen.push_back(count);
        // The hook runs after the frame is recorded, so flip n shows the fill 0x0101 * n: 0x0101,
        // 0x0202, 0x0303.
        EXPECT_EQ(headless_presented_frame()[0], 0x0101 * count);
    });
    for (uint32_t frame = 1; frame <= 3; ++frame) {
        display.fill(0x0101 * frame);
        display.present();
    }
    EXPECT_EQ(seen, (std::vector<uint64_t>{1, 2, 3}));
}

TEST_F(DisplayTest, LostSurfacesSkipAFrameAndRecover) {
    display.fill(0x2222);
    headless_lose_surfaces();
    // A present that meets lost surfaces still returns 1 but shows no frame; the one after it
    // shows what was drawn since.
    EXPECT_EQ(display.present(), 1);
    EXPECT_EQ(headless_presented_count(), 0u);
    display.fill(0x3333);
    EXPECT_EQ(display.present(), 1);
    ASSERT_EQ(headless_presented_count(), 1u);
    EXPECT_EQ(headless_presented_frame()[0], 0x3333);
}

TEST_F(DisplayTest, SeveralClipRectanglesEachLetTheirPartThrough) {
    // Edges are exclusive on the right, so the strips open columns 0 to 9 and 20 to 29 of the
    // 40-pixel bar drawn on row 5.
    Rect strips[] = {{0, 0, 10, 480}, {20, 0, 30, 480}};
    ASSERT_EQ(display.set_clip_rects(2, strips), 1);
    OffscreenSurface bar;
    ASSERT_EQ(bar.create(display.direct_draw, 40, 1, CAPS_VIDEO_MEMORY), 1);
    bar.fill(0xFFFF);
    display.fill(0);
    EXPECT_EQ(bar.blit_keyed(display, 0, 5, 40, 1, 0, 0), 1);
    std::vector<uint16_t> screen = read_pixels(display);
    for (int x = 0; x < 40; ++x) {
        bool open = x < 10 || (x >= 20 && x < 30);
        ASSERT_EQ(screen[5 * 640 + x], open ? 0xFFFF : 0) << x;
    }
    bar.release();
}

TEST_F(DisplayTest, ClipRectsFailWhenAStepFails) {
    Rect screen{0, 0, 640, 480};
    // Failures are cleared after each case, so each call checks one step on its own, and the final
    // call shows a failed attempt left set_clip_rects usable.
    for (Failure failure : {Failure::create_clipper, Failure::set_clip_list, Failure::set_clipper}) {
        headless_fail(failure);
        EXPECT_EQ(display.set_clip_rects(1, &screen), 0);
        headless_clear_failures();
    }
    EXPECT_EQ(display.set_clip_rects(1, &screen), 1);
}

}  // namespace
