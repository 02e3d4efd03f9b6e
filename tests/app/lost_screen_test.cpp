// The screen taken away (the window minimised, or the surfaces lost outright): frames go on
// without presenting and without waiting, and once the screen is back the whole picture,
// offscreen surfaces included, is shown again. Headless, then on SDL's dummy video driver.
#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app.h"
#include "display/offscreen_surface.h"
#include "intro/sequencer.h"
#include "intro/star_random.h"
#include "platform/backend.h"
#include "platform/headless.h"
#include "platform/window.h"
#include "tests/platform/fixtures.h"

using namespace platform;

namespace {

constexpr uint16_t BACKDROP = 0x0841;
constexpr uint16_t LOGO = 0xF800;

// A frame as the intro draws one: clear, an offscreen surface on top, present.
class LostScreenTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        ASSERT_EQ(logo.create(display.direct_draw, 64, 20, CAPS_VIDEO_MEMORY), 1);
        logo.fill(LOGO);
    }
    void TearDown() override {
        logo.release();
        DisplayTest::TearDown();
    }

    int frame() {
        display.fill(BACKDROP);
        logo.blit_keyed(display, 100, 200, 64, 20, 0, 0);
        return display.present();
    }

    void expect_full_picture(const std::string& what) {
        ASSERT_NE(headless_presented_frame(), nullptr) << what;
        const uint16_t* screen = headless_presented_frame();
        int wrong = 0;
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) {
                const bool on_logo = x >= 100 && x < 164 && y >= 200 && y < 220;
                if (screen[y * 640 + x] != (on_logo ? LOGO : BACKDROP)) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0) << what;
    }

    OffscreenSurface logo;
};

TEST_F(LostScreenTest, SurfacesLostOutrightAreAllRestoredAfterOneSkippedFrame) {
    ASSERT_EQ(frame(), 1);
    ASSERT_EQ(headless_presented_count(), 1u);
    headless_lose_surfaces();
    EXPECT_EQ(frame(), 1);
    EXPECT_EQ(headless_presented_count(), 1u) << "the frame drawn on lost surfaces is skipped";
    EXPECT_EQ(frame(), 1);
    EXPECT_EQ(headless_presented_count(), 2u);
    expect_full_picture("after the restore");
}

TEST_F(LostScreenTest, WhileMinimisedFramesGoOnUnshownAndNothingWaits) {
    ASSERT_EQ(frame(), 1);
    headless_minimise_window();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 50; ++i) EXPECT_EQ(frame(), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(headless_presented_count(), 1u);
    // Nothing can be brought back while the screen is away.
    EXPECT_EQ(draw_restore_all_surfaces(display.direct_draw), DrawResult::surface_lost);
    EXPECT_EQ(logo.lock(), nullptr);

    headless_restore_window();
    EXPECT_EQ(frame(), 1);
    EXPECT_EQ(headless_presented_count(), 1u) << "the frame drawn on lost surfaces is skipped";
    EXPECT_EQ(frame(), 1);
    EXPECT_EQ(headless_presented_count(), 2u);
    expect_full_picture("after the window came back");
}

TEST_F(LostScreenTest, AFailedRestoreIsTriedAgainAtTheNextFrame) {
    headless_lose_surfaces();
    headless_fail(Failure::restore);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(frame(), 1);
    EXPECT_EQ(headless_presented_count(), 0u);
    headless_clear_failures();
    frame();
    frame();
    EXPECT_EQ(headless_presented_count(), 1u);
    expect_full_picture("after the restore succeeded");
}

// The intro itself: a run whose window is minimised for a while presents, once the window is
// back and one frame has been skipped, exactly what an uninterrupted run presents at the same
// frame: the picture advances by frames, shown or not.
class IntroLostScreenTest : public HeadlessTest {
protected:
    void TearDown() override {
        shutdown();
        HeadlessTest::TearDown();
    }

    // Runs `frames` intro frames from a fresh start-up; frame i (from 1) is minimised when
    // `away_from` <= i < `away_until`. The presented picture after each frame, empty when that
    // frame presented nothing.
    static std::vector<std::vector<uint16_t>> run(int frames, int away_from, int away_until) {
        headless_reset();
        g_star_random_state = 1;
        g_intro_state = INTRO_SCROLLER;
        g_logo_x = 0.0f;
        g_logo_speed = 0.0f;
        std::vector<std::vector<uint16_t>> shown;
        if (!open_window(program_module()) || app_init() != 1) {
            ADD_FAILURE() << "the intro did not start";
            app_shutdown();
            return shown;
        }
        for (int i = 1; i <= frames; ++i) {
            if (i == away_from) headless_minimise_window();
            if (i == away_until) headless_restore_window();
            const uint64_t before = headless_presented_count();
            app_frame();
            if (headless_presented_count() == before) {
                shown.emplace_back();
            } else {
                const uint16_t* screen = headless_presented_frame();
                shown.emplace_back(screen, screen + 640 * 480);
            }
        }
        app_shutdown();
        return shown;
    }
};

TEST_F(IntroLostScreenTest, AfterTheWindowComesBackThePictureIsTheUninterruptedOne) {
    constexpr int FRAMES = 40;
    constexpr int AWAY_FROM = 10;
    constexpr int AWAY_UNTIL = 25;
    const auto reference = run(FRAMES, 0, 0);
    const auto interrupted = run(FRAMES, AWAY_FROM, AWAY_UNTIL);
    ASSERT_EQ(reference.size(), size_t(FRAMES));
    ASSERT_EQ(interrupted.size(), size_t(FRAMES));
    for (int i = 1; i <= FRAMES; ++i) {
        const auto& shown = interrupted[i - 1];
        ASSERT_FALSE(reference[i - 1].empty()) << "frame " << i;
        if (i >= AWAY_FROM && i <= AWAY_UNTIL) {
            // Minimised, and the first frame back (drawn on surfaces that were still lost).
            EXPECT_TRUE(shown.empty()) << "frame " << i << " was presented";
        } else {
            EXPECT_TRUE(shown == reference[i - 1]) << "frame " << i << " differs";
        }
    }
}

// The window events as SDL reports them, through the real event pump.
class SdlLostScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        use_backend(Backend::sdl2);
        ASSERT_TRUE(register_class({0, default_window_proc, nullptr, "WINCLASS1"}));
        window = create_window("WINCLASS1", "", STYLE_POPUP | STYLE_VISIBLE, 0, 0, 640, 480);
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(display.init(window, 640, 480, 16), 1);
        ASSERT_EQ(logo.create(display.direct_draw, 64, 20, CAPS_VIDEO_MEMORY), 1);
        pump();
    }
    void TearDown() override {
        logo.release();
        display.release();
        shutdown();
        use_backend(Backend::headless);
        headless_reset();
    }

    void send(uint8_t window_event) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = window_event;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
        pump();
    }

    static void pump() {
        Message message;
        while (peek_message(&message)) dispatch_message(message);
    }

    // Whether drawing reaches the surfaces (a lost surface cannot be locked).
    bool drawable() {
        uint8_t* bits = logo.lock();
        if (bits) logo.unlock();
        return bits != nullptr;
    }

    Window* window = nullptr;
    Display display;
    OffscreenSurface logo;
};

TEST_F(SdlLostScreenTest, MinimisedTheSurfacesAreLostAndComeBackWhenTheWindowDoes) {
    EXPECT_TRUE(drawable());
    send(SDL_WINDOWEVENT_MINIMIZED);
    EXPECT_FALSE(drawable());
    EXPECT_EQ(display.present(), 1);
    EXPECT_FALSE(drawable()) << "restored while minimised";
    send(SDL_WINDOWEVENT_RESTORED);
    EXPECT_EQ(display.present(), 1);
    EXPECT_TRUE(drawable());
    display.fill(0x1234);
    EXPECT_EQ(display.present(), 1);
}

// The dummy driver has no display mode of 640 x 480, so the desktop is scaled instead: the
// picture stays on the screen when another window takes the focus.
TEST_F(SdlLostScreenTest, WithoutAnExclusiveModeLosingTheFocusLosesNothing) {
    send(SDL_WINDOWEVENT_FOCUS_LOST);
    EXPECT_TRUE(drawable());
    send(SDL_WINDOWEVENT_FOCUS_GAINED);
    EXPECT_TRUE(drawable());
}

}  // namespace
