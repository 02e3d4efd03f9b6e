// The SDL2 backend on SDL's dummy video driver: no screen needed, but the same code paths as the
// real program (window, renderer, event pump).
#include <cstdlib>

#include "display/display.h"
#include "platform/backend.h"
#include "platform/headless.h"
#include "platform/window.h"
#include "tests/platform/fixtures.h"

using namespace platform;

namespace {

class SdlBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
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
    Window* window = create_window("WINCLASS1", "Quorvel DirectDraw Wrapper",
                                   STYLE_POPUP | STYLE_VISIBLE, 0, 0, 640, 480);
    ASSERT_NE(window, nullptr);
    Display display;
    ASSERT_EQ(display.init(window, 640, 480, 16), 1);
    display.fill(0x1234);
    EXPECT_EQ(display.present(), 1);
    EXPECT_EQ(show_cursor(false), -1);

    Message message;
    while (peek_message(&message)) {
    }
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = SDLK_ESCAPE;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    event = {};
    event.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    ASSERT_TRUE(peek_message(&message));
    EXPECT_EQ(message.message, MSG_KEY_DOWN);
    EXPECT_EQ(message.wparam, KEY_ESCAPE);
    EXPECT_EQ(message.window, window);
    ASSERT_TRUE(peek_message(&message));
    EXPECT_EQ(message.message, MSG_CLOSE);
    dispatch_message(message);
    EXPECT_FALSE(window_alive(window));
    // The device still presents through the destroyed (hidden) window until it is released.
    EXPECT_EQ(display.present(), 1);
    EXPECT_EQ(display.release(), 1);
}

}  // namespace
