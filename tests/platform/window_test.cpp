/*
 * Checks windows, the message queue, the clock, errors and string resources on the headless
 * backend. WindowTest registers WINCLASS1 with shell_like_proc and creates a window in SetUp, so
 * every test starts with MSG_CREATE already in `received`. Calls such as headless_key_down and
 * headless_click queue input. run_until_quit then pumps that input through translate_message and
 * dispatch_message, as the program's own loop does. Tests that need no window use HeadlessTest
 * directly.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "platform/error.h"
#include "platform/headless.h"
#include "platform/resources.h"
#include "platform/window.h"
#include "tests/platform/fixtures.h"

using namespace platform;

namespace {

// Global because shell_like_proc is a plain function. SetUp clears it before creating the window.
std::vector<uint32_t> received;  // what the window procedure was given, in order

// Answers as the intro's window procedure does: Escape posts a destroy, destroy asks to quit.
intptr_t shell_like_proc(Window* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    received.push_back(message);
    switch (message) {
        case MSG_CREATE:
        case MSG_PAINT: return 0;
        // This post is what ends run_until_quit with 0 in both the Escape test and the close test.
        case MSG_DESTROY: post_quit_message(0); return 0;
        case MSG_KEY_DOWN:
            // Escape posts MSG_DESTROY rather than destroying the window, so it only leads to a
            // quit.
            if (wparam == KEY_ESCAPE) post_message(window, MSG_DESTROY, 0, 0);
            return default_window_proc(window, message, wparam, lparam);
        default: return default_window_proc(window, message, wparam, lparam);
    }
}

class WindowTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        received.clear();
        ASSERT_TRUE(register_class({CLASS_OWNDC, shell_like_proc, nullptr, "WINCLASS1"}));
        window = create_window("WINCLASS1", "Quorvel DirectDraw Wrapper", STYLE_POPUP | STYLE_VISIBLE, 0, 0, 640, 480);
        ASSERT_NE(window, nullptr);
    }

    // Runs the message loop one message per pass until MSG_QUIT; its wParam, or -1 when the
    // queue ran dry first.
    int run_until_quit() {
        Message message;
        while (peek_message(&message)) {
            if (message.message == MSG_QUIT) return static_cast<int>(message.wparam);
            // translate_message turns a key that has a character into MSG_CHAR, which
            // OtherInputDoesNotQuit counts.
            translate_message(message);
            dispatch_message(message);
        }
        return -1;
    }

    int count(uint32_t message) { return static_cast<int>(std::count(received.begin(), received.end(), message)); }

    Window* window = nullptr;
};

TEST_F(WindowTest, CreationSendsCreateAtOnce) {
    EXPECT_EQ(received, std::vector<uint32_t>{MSG_CREATE});
    EXPECT_TRUE(window_alive(window));
}

TEST_F(WindowTest, ClassNamesAreUniqueAndMustBeKnown) {
    // SetUp already registered WINCLASS1, so registering it again fails.
    EXPECT_FALSE(register_class({0, shell_like_proc, nullptr, "WINCLASS1"}));
    EXPECT_EQ(create_window("NOCLASS", "", STYLE_POPUP, 0, 0, 10, 10), nullptr);
}

TEST_F(WindowTest, PeekTakesOneMessageAtATimeInOrder) {
    post_message(window, MSG_PAINT, 1, 10);
    post_message(window, MSG_KEY_DOWN, 'A', 20);
    Message message;
    ASSERT_TRUE(peek_message(&message));
    EXPECT_EQ(message.message, MSG_PAINT);
    EXPECT_EQ(message.wparam, 1u);
    EXPECT_EQ(message.lparam, 10);
    ASSERT_TRUE(peek_message(&message));
    EXPECT_EQ(message.message, MSG_KEY_DOWN);
    EXPECT_EQ(message.window, window);
    EXPECT_FALSE(peek_message(&message));
}

TEST_F(WindowTest, EscapeDestroysOnceAndQuitsWithZero) {
    headless_key_down(KEY_ESCAPE);
    EXPECT_EQ(run_until_quit(), 0);
    EXPECT_EQ(count(MSG_DESTROY), 1);
    // Escape only asks to quit; the window itself is not destroyed.
    EXPECT_TRUE(window_alive(window));
}

TEST_F(WindowTest, ClosingTheWindowReachesDestroyThroughTheDefaultProcedure) {
    headless_close_window();
    // The close request arrives as MSG_CLOSE and default_window_proc destroys the window. The
    // MSG_DESTROY that follows posts quit with 0.
    EXPECT_EQ(run_until_quit(), 0);
    EXPECT_EQ(count(MSG_CLOSE), 1);
    EXPECT_EQ(count(MSG_DESTROY), 1);
    EXPECT_FALSE(window_alive(window));
    // A destroyed window accepts no more posts.
    EXPECT_FALSE(post_message(window, MSG_PAINT, 0, 0));
}

TEST_F(WindowTest, OtherInputDoesNotQuit) {
    headless_key_down('A');
    headless_key_down(KEY_OTHER);
    headless_click();
    headless_paint();
    EXPECT_EQ(run_until_quit(), -1);
    EXPECT_EQ(count(MSG_DESTROY), 0);
    // The letter was translated into a character; the key without a character was not.
    EXPECT_EQ(count(MSG_CHAR), 1);
    EXPECT_TRUE(window_alive(window));
}

TEST_F(WindowTest, QuitCarriesItsExitCode) {
    post_quit_message(7);
    EXPECT_EQ(run_until_quit(), 7);
}

TEST_F(WindowTest, CursorCounterHidesBelowZero) {
    // The count starts at 0; each hide lowers it by one and each show raises it by one.
    EXPECT_EQ(show_cursor(false), -1);
    EXPECT_EQ(show_cursor(false), -2);
    EXPECT_EQ(show_cursor(true), -1);
}

TEST_F(WindowTest, InjectedFailuresStopClassAndWindow) {
    headless_fail(Failure::register_class);
    EXPECT_FALSE(register_class({0, shell_like_proc, nullptr, "OTHER"}));
    // With 1, the first create still succeeds and the next one fails.
    headless_fail(Failure::create_window, 1);
    EXPECT_NE(create_window("WINCLASS1", "", STYLE_POPUP, 0, 0, 8, 8), nullptr);
    EXPECT_EQ(create_window("WINCLASS1", "", STYLE_POPUP, 0, 0, 8, 8), nullptr);
}

TEST_F(HeadlessTest, TickCountWrapsAndUnsignedDifferencesSurviveIt) {
    set_time(0xFFFFFFF0u);
    uint32_t before = tick_count();
    advance_time(0x20);
    // 0xFFFFFFF0 + 0x20 wraps past 2^32 to 0x10, and 0x10 - 0xFFFFFFF0 in uint32 arithmetic is
    // again 0x20.
    EXPECT_EQ(tick_count(), 0x10u);
    EXPECT_EQ(tick_count() - before, 0x20u);
}

TEST_F(HeadlessTest, TimeStepMovesTheClockAtEveryPeek) {
    headless_set_time_step(3);
    Message message;
    peek_message(&message);
    peek_message(&message);
    // The clock starts at 0 after headless_reset, and the two peeks add 3 each.
    EXPECT_EQ(tick_count(), 6u);
}

TEST_F(WindowTest, WaitingOnAnEmptyQueueMovesTheHeadlessClockByTheTimeout) {
    // Drains whatever creation queued, so the wait meets an empty queue.
    run_until_quit();
    set_time(100);
    EXPECT_FALSE(wait_message(17));
    EXPECT_EQ(tick_count(), 117u);
    // The wait moved the clock by its whole timeout, 100 + 17 = 117, and was counted once.
    EXPECT_EQ(headless_wait_count(), 1u);
}

TEST_F(WindowTest, AQueuedMessageEndsTheWaitAtOnce) {
    run_until_quit();
    set_time(100);
    ASSERT_TRUE(post_message(window, MSG_PAINT, 0, 0));
    EXPECT_TRUE(wait_message(17));
    // A message already queued makes the wait return true at once, with the clock unmoved and no
    // wait counted. The message is still there to peek.
    EXPECT_EQ(tick_count(), 100u);
    EXPECT_EQ(headless_wait_count(), 0u);
    Message message;
    ASSERT_TRUE(peek_message(&message));
    EXPECT_EQ(message.message, MSG_PAINT);
}

TEST_F(WindowTest, AFailureLeavesItsReasonUntilTheErrorIsCleared) {
    clear_error();
    // clear_error leaves this fixed text rather than an empty string.
    EXPECT_STREQ(last_error(), "no reason given");
    headless_fail(Failure::create_window);
    EXPECT_EQ(create_window("WINCLASS1", "", STYLE_POPUP, 0, 0, 8, 8), nullptr);
    EXPECT_STREQ(last_error(), "create_window failed as the test asked");
    clear_error();
    EXPECT_STREQ(last_error(), "no reason given");
}

TEST_F(HeadlessTest, LoadStringCopiesAtMostBufferMinusOneAndTerminates) {
    const char text[] = "HELLO WORLD";
    add_resource("STRING", 1, std::vector<unsigned char>(text, text + std::strlen(text)));
    struct Case {
        int id;
        int buffer_size;
        int copied;
        const char* expected;
    };
    // A 12-byte buffer holds all 11 letters plus the terminator, while 6 bytes hold 5 letters and
    // 1 byte holds only the terminator. The unknown id 2 gives 0 and an empty string.
    const Case cases[] = {
        {1, 64, 11, "HELLO WORLD"}, {1, 12, 11, "HELLO WORLD"}, {1, 6, 5, "HELLO"}, {1, 1, 0, ""}, {2, 64, 0, ""}};
    for (const Case& c : cases) {
        char buffer[64];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(load_string(program_module(), c.id, buffer, c.buffer_size), c.copied);
        EXPECT_STREQ(buffer, c.expected);
        // The byte at buffer_size must stay 'x', so nothing is written past the given size.
        if (c.buffer_size < 64) {
            EXPECT_EQ(buffer[c.buffer_size], 'x');
        }
    }
    char untouched = 'x';
    // A size of 0 writes nothing, not even a terminator.
    EXPECT_EQ(load_string(program_module(), 1, &untouched, 0), 0);
    EXPECT_EQ(untouched, 'x');
}

}  // namespace
