// The SDL2 backend on SDL's dummy video driver: no screen needed, but the same code paths as the
// real program (window, renderer, event pump).
#include <cstdlib>
#include <string>

#include "display/display.h"
#include "platform/backend.h"
#include "platform/draw.h"
#include "platform/headless.h"
#include "platform/window.h"
#include "tests/platform/fixtures.h"

using namespace platform;

namespace {

// Selects the SDL2 backend on the dummy video driver for each test. Afterwards it shuts SDL down
// and returns to a reset headless backend, so later tests start where HeadlessTest expects.
class SdlBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the backend is chosen, so the variable is already in the environment when SDL
        // reads it.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        use_backend(Backend::sdl2);
    }

    void TearDown() override {
        shutdown();
        use_backend(Backend::headless);
        headless_reset();
    }
};

TEST_F(SdlBackendTest, DisplayPresentsAndInputArrivesAsMessages) {
    ASSERT_TRUE(register_class({0, default_window_proc, nullptr, "WINCLASS1"}));
    Window* window =
        create_window("WINCLASS1", "Quorvel DirectDraw Wrapper", STYLE_POPUP | STYLE_VISIBLE, 0, 0, 640, 480);
    ASSERT_NE(window, nullptr);
    Display display;
    ASSERT_EQ(display.init(window, 640, 480, 16), 1);
    display.fill(0x1234);
    EXPECT_EQ(display.present(), 1);
    // One hide from the starting count gives -1, the same as on the headless backend.
    EXPECT_EQ(show_cursor(false), -1);

    Message message;
    // Empties the queue of whatever window creation produced, so the next messages are the two
    // pushed events.
    while (peek_message(&message)) {
    }
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = SDLK_ESCAPE;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    event = {};
    event.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    // The SDL key press arrives as MSG_KEY_DOWN with KEY_ESCAPE for this window, and SDL_QUIT then
    // arrives as MSG_CLOSE, in push order.
    ASSERT_TRUE(peek_message(&message));
    EXPECT_EQ(message.message, MSG_KEY_DOWN);
    EXPECT_EQ(message.wparam, KEY_ESCAPE);
    EXPECT_EQ(message.window, window);
    ASSERT_TRUE(peek_message(&message));
    EXPECT_EQ(message.message, MSG_CLOSE);
    // The class's default_window_proc handles MSG_CLOSE by destroying the window.
    dispatch_message(message);
    EXPECT_FALSE(window_alive(window));
    // The device still presents through the destroyed (hidden) window until it is released.
    EXPECT_EQ(display.present(), 1);
    EXPECT_EQ(display.release(), 1);
}

TEST_F(SdlBackendTest, AWaitEndsWithInputOrWhenItsTimeIsUp) {
    ASSERT_TRUE(register_class({0, default_window_proc, nullptr, "WINCLASS1"}));
    Window* window = create_window("WINCLASS1", "", STYLE_POPUP | STYLE_VISIBLE, 0, 0, 640, 480);
    ASSERT_NE(window, nullptr);
    Message message;
    while (peek_message(&message)) {
    }
    // With the queue empty, the wait runs out and returns false.
    EXPECT_FALSE(wait_message(20));
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = SDLK_SPACE;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    // Ends with the key, long before the time given.
    EXPECT_TRUE(wait_message(600000));
    ASSERT_TRUE(peek_message(&message));
    EXPECT_EQ(message.message, MSG_KEY_DOWN);
    EXPECT_EQ(message.wparam, KEY_SPACE);
}

// The dummy driver's desktop is 1024 x 768.
struct ShownCase {
    const char* what;
    uint32_t style;
    bool windowed;
    const char* described;
};

class SdlPresentationTest : public SdlBackendTest, public ::testing::WithParamInterface<ShownCase> {};

// On the dummy 1024 x 768 desktop, 1024 / 640 and 768 / 480 are both 1.60, so the full-screen
// picture fills the screen. The windowed case keeps a scale of 1.00.
TEST_P(SdlPresentationTest, ThePictureFillsTheScreenOrTheWindowAsFarAsItsAspectAllows) {
    ASSERT_TRUE(register_class({0, default_window_proc, nullptr, "WINCLASS1"}));
    Window* window =
        create_window("WINCLASS1", "", GetParam().style | STYLE_VISIBLE, POSITION_CENTRED, POSITION_CENTRED, 640, 480);
    ASSERT_NE(window, nullptr);
    Display display;
    ASSERT_EQ(display.init(window, 640, 480, 16, GetParam().windowed), 1);
    EXPECT_EQ(display.present(), 1);
    EXPECT_EQ(draw_describe(display.direct_draw), GetParam().described);
    display.release();
}

INSTANTIATE_TEST_SUITE_P(Modes, SdlPresentationTest,
                         ::testing::Values(ShownCase{"full_screen", STYLE_POPUP, false,
                                                     "video driver dummy, renderer software, full screen of 1024x768, "
                                                     "pictures of 640x480 scaled by 1.60"},
                                           ShownCase{"windowed", STYLE_OVERLAPPED_WINDOW, true,
                                                     "video driver dummy, renderer software, a window of 640x480, "
                                                     "pictures of 640x480 scaled by 1.00"}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
