/*
 * Tests for the intro program's shell, run on the headless platform. Some tests call `window_proc`
 * directly and read the message queue. Others pace frames with `frame_due` and `time_to_frame`, or
 * run the whole program through `win_main` with a present hook that records ticks and presses
 * keys. The rest make start-up steps fail and check the exit code, what is written to standard
 * error and that shutdown gives everything back. `ShellTest` supplies the intro resources and, in
 * `TearDown`, shuts the app down and clears `g_options`, so no test's settings reach the next one.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <reel/classic.h>

#include "app/app.h"
#include "intro/sequencer.h"
#include "platform/clock.h"
#include "platform/headless.h"
#include "platform/resources.h"
#include "platform/window.h"
#include "tests/support/picture_fixture.h"

namespace {

// Drains the queue and returns everything posted so far. Tests call it once to drop what opening
// the window posted, so that a later call shows only what one input added.
std::vector<platform::Message> take_messages() {
    std::vector<platform::Message> messages;
    platform::Message message{};
    while (platform::peek_message(&message)) messages.push_back(message);
    return messages;
}

// Each test starts from the intro resources the base fixture provides, plus a text resource built
// in `SetUp` and kept in `text`.
class ShellTest : public WithIntroResources<IntroRunTest> {
protected:
    void SetUp() override {
        // The base `SetUp` runs first, so the resources are added on top of what it prepared.
        WithIntroResources<IntroRunTest>::SetUp();
        text = make_test_text(30);
        add_intro_resources(&text);
    }
    void TearDown() override {
        // The app is shut down before the base teardown runs. `g_options` is reset so a test's
        // verbose, trace, hold or lose settings do not leak into the next test.
        app_shutdown();
        g_options = {};
        WithIntroResources<IntroRunTest>::TearDown();
    }

    // Runs the program; the present hook sees the tick count at every frame and presses Escape
    // after `frames` frames.
    int run_frames(int frames, uint32_t frame_cost_ms = 0) {
        // The hook gets the number of frames presented so far, starting at 1, so `frame_ticks`
        // ends with one entry per presented frame. Advancing the clock by `frame_cost_ms` inside
        // the hook makes that frame seem to take that long.
        platform::headless_on_present([=, this](uint64_t count) {
            frame_ticks.push_back(platform::tick_count());
            if (frame_cost_ms) platform::advance_time(frame_cost_ms);
            if (count == static_cast<uint64_t>(frames)) platform::headless_key_down(platform::KEY_ESCAPE);
            // Should Escape not end the loop, the test ends with exit code 99 instead of hanging.
            if (count == static_cast<uint64_t>(frames) + 10) platform::post_quit_message(99);
        });
        // The result is `win_main`'s exit code: 0 when Escape ended the run, 99 when the fallback
        // quit did.
        return win_main(platform::program_module());
    }

    // Kept for the whole test because resource tables elsewhere in these tests point straight into
    // its bytes.
    std::string text;
    std::vector<uint32_t> frame_ticks;
};

// Escape does not destroy the window itself; it only posts a destroy request, and handling that
// request posts a quit whose wparam of 0 becomes the exit code.
TEST_F(ShellTest, EscapePostsOneDestroyWhoseHandlingAsksToQuit) {
    ASSERT_TRUE(open_window(platform::program_module()));
    // Discards whatever opening the window posted, so only Escape's messages are counted.
    take_messages();

    window_proc(g_window, platform::MSG_KEY_DOWN, platform::KEY_ESCAPE, 0);
    std::vector<platform::Message> posted = take_messages();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].window, g_window);
    EXPECT_EQ(posted[0].message, platform::MSG_DESTROY);
    EXPECT_EQ(posted[0].wparam, 0u);
    EXPECT_EQ(posted[0].lparam, 0);
    EXPECT_TRUE(platform::window_alive(g_window));

    EXPECT_EQ(platform::dispatch_message(posted[0]), 0);
    std::vector<platform::Message> quit = take_messages();
    ASSERT_EQ(quit.size(), 1u);
    EXPECT_EQ(quit[0].message, platform::MSG_QUIT);
    EXPECT_EQ(quit[0].wparam, 0u);
}

// Only a key-down of Escape acts: a key-up of Escape, other keys, clicks, paint and create
// messages each return 0, post nothing and leave the window alive.
TEST_F(ShellTest, OtherKeysClicksAndPaintRequestsChangeNothing) {
    ASSERT_TRUE(open_window(platform::program_module()));
    take_messages();
    struct {
        uint32_t message;
        uintptr_t wparam;
    } inputs[] = {{platform::MSG_KEY_DOWN, 'A'},
                  {platform::MSG_KEY_DOWN, platform::KEY_OTHER},
                  {platform::MSG_KEY_DOWN, platform::KEY_RETURN},
                  {platform::MSG_KEY_UP, platform::KEY_ESCAPE},
                  {platform::MSG_MOUSE_BUTTON_DOWN, 0},
                  {platform::MSG_PAINT, 0},
                  {platform::MSG_CREATE, 0}};
    for (auto input : inputs) {
        SCOPED_TRACE(input.message);
        EXPECT_EQ(window_proc(g_window, input.message, input.wparam, 0), 0);
        EXPECT_TRUE(take_messages().empty());
        EXPECT_TRUE(platform::window_alive(g_window));
    }
}

// A frame is due when the unsigned difference `now - last` exceeds 25; otherwise the wait is 26
// minus that difference. With `last` 0xFFFFFFF0 and `now` 9, the difference wraps to 25, so the
// frame is not yet due and the wait is 1. `now` 10 gives 26, which is due.
TEST(FrameTest, RunsAFrameOnlyWhenMoreThan25MillisecondsHavePassed) {
    struct {
        uint32_t now, last;
        bool due;
        uint32_t wait;  // until the frame is due
    } cases[] = {{25, 0, false, 1},
                 {26, 0, true, 0},
                 {1025, 1000, false, 1},
                 {1026, 1000, true, 0},
                 {0, 0, false, 26},
                 {1010, 1000, false, 16},
                 {9, 0xFFFFFFF0u, false, 1},
                 {10, 0xFFFFFFF0u, true, 0},
                 {0xFFFFFFF5u, 0xFFFFFFF0u, false, 21},
                 {0xFFFFFFFFu, 0xFFFFFFE5u, true, 0},
                 {0xFFFFFFFFu, 0xFFFFFFE6u, false, 1},
                 // Long after the last frame (a suspended machine): due at once.
                 {0x80000000u, 0, true, 0}};
    // Both functions are checked on every case, and the failure message gives the two times.
    for (auto c : cases) {
        EXPECT_EQ(frame_due(c.now, c.last), c.due) << c.now << " after " << c.last;
        EXPECT_EQ(time_to_frame(c.now, c.last), c.wait) << c.now << " after " << c.last;
    }
}

class PacingTest : public ShellTest, public ::testing::WithParamInterface<uint32_t> {};

// The clock starts at the parameter and each pass adds 1 ms. The first frame comes 26 ms after
// start, and every later one 26 ms after the one before.
TEST_P(PacingTest, FramesStartEvery26MillisecondsAcrossTheTickCountWrap) {
    uint32_t start = GetParam();
    platform::set_time(start);
    platform::headless_set_time_step(1);
    EXPECT_EQ(run_frames(6), 0);
    ASSERT_EQ(frame_ticks.size(), 6u);
    for (size_t i = 0; i < frame_ticks.size(); ++i)
        EXPECT_EQ(frame_ticks[i], static_cast<uint32_t>(start + 26 * (i + 1))) << i;
}

// The second start makes the six frames cross the 32-bit tick wrap.
INSTANTIATE_TEST_SUITE_P(Clock, PacingTest, ::testing::Values(0u, 0xFFFFFFC0u));

TEST_F(ShellTest, WithNothingToDoTheLoopWaitsOnceForEachFrame) {
    // Each pass moves the clock by 1 ms; after the pass that finds neither a message nor a due
    // frame, one wait takes it to the next frame's due time, exactly. The passes that handle
    // Escape after the fifth frame take a message each and do not wait.
    platform::headless_set_time_step(1);
    EXPECT_EQ(run_frames(5), 0);
    EXPECT_EQ(frame_ticks, (std::vector<uint32_t>{26, 52, 78, 104, 130}));
    // One wait per frame: each pass found either a message or a due frame, except the single idle
    // pass before each frame.
    EXPECT_EQ(platform::headless_wait_count(), 5u);
}

// The hook adds 100 ms to each frame, and the next frame is due 26 ms after that one's present
// ended, so presents are 126 ms apart.
TEST_F(ShellTest, ASlowFrameIsFollowedByTheNextOnly26MillisecondsAfterItEnded) {
    platform::headless_set_time_step(1);
    EXPECT_EQ(run_frames(4, 100), 0);
    ASSERT_EQ(frame_ticks.size(), 4u);
    for (size_t i = 1; i < frame_ticks.size(); ++i) EXPECT_EQ(frame_ticks[i] - frame_ticks[i - 1], 126u) << i;
}

TEST_F(ShellTest, EscapeEndsTheProgramWithExitCode0AfterShutDown) {
    // One millisecond per pass: the passes that handle Escape are too few for another frame.
    platform::headless_set_time_step(1);
    EXPECT_EQ(run_frames(3), 0);
    // Exactly three presents: no frame is drawn after Escape.
    EXPECT_EQ(platform::headless_presented_count(), 3u);
    // After shutdown the display mode is restored and the display device and every picture surface
    // are released.
    EXPECT_FALSE(platform::headless_display_mode_set());
    EXPECT_EQ(g_display.direct_draw, nullptr);
    EXPECT_EQ(g_background.surface, nullptr);
    EXPECT_EQ(g_logo3.surface, nullptr);
    EXPECT_EQ(g_starfield.star_surface.surface, nullptr);
    EXPECT_EQ(g_scroller.font.surface, nullptr);
}

// The hook closes the window at the second present. Posting the quit at present 12 ends a run that
// would otherwise hang, with exit code 99 instead of the expected 0.
TEST_F(ShellTest, ClosingTheWindowEndsTheProgramToo) {
    platform::headless_set_time_step(1);
    platform::headless_on_present([](uint64_t count) {
        if (count == 2) platform::headless_close_window();
        if (count == 12) platform::post_quit_message(99);
    });
    EXPECT_EQ(win_main(platform::program_module()), 0);
    EXPECT_EQ(platform::headless_presented_count(), 2u);
    EXPECT_FALSE(platform::headless_display_mode_set());
}

// The quit is queued before `win_main` starts, and its wparam of 7 becomes the exit code. Although
// each pass moves the clock 30 ms, more than a frame step, no frame is presented.
TEST_F(ShellTest, TheExitCodeIsTheQuitRequests) {
    platform::headless_set_time_step(30);
    platform::post_quit_message(7);
    EXPECT_EQ(win_main(platform::program_module()), 7);
    EXPECT_EQ(platform::headless_presented_count(), 0u);
    EXPECT_FALSE(platform::headless_display_mode_set());
}

// `successes` is how many calls of the failing operation still succeed before it fails, and `what`
// names the test instance.
struct FailedStart {
    const char* what;
    platform::Failure failure;
    int successes;
    const char* line;  // on standard error
};

class StartFailureTest : public ShellTest, public ::testing::WithParamInterface<FailedStart> {};

// Each required step that fails gives exit code 1 and writes exactly one line on standard error.
// Everything started before the failure is undone: display mode, display device, primary surface,
// audio device, mixing rate and song.
TEST_P(StartFailureTest, SaysWhyDrawsNoFrameAndEndsWithExitCode1AfterShutDown) {
    platform::headless_set_time_step(30);
    platform::headless_fail(GetParam().failure, GetParam().successes);
    testing::internal::CaptureStderr();
    EXPECT_EQ(win_main(platform::program_module()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), GetParam().line);
    EXPECT_EQ(platform::headless_presented_count(), 0u);
    EXPECT_FALSE(platform::headless_display_mode_set());
    EXPECT_EQ(g_display.direct_draw, nullptr);
    EXPECT_EQ(g_display.primary, nullptr);
    EXPECT_FALSE(platform::headless_audio_open());
    EXPECT_EQ(snd_mixing_rate(), 0);
    EXPECT_EQ(g_song, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    RequiredSteps, StartFailureTest,
    ::testing::Values(FailedStart{"device", platform::Failure::draw_create, 0,
                                  "intro: cannot open the display: draw_create failed as the test asked\n"},
                      FailedStart{"display_mode", platform::Failure::display_mode, 0,
                                  "intro: cannot open the display: display_mode failed as the test asked\n"},
                      // The primary surface comes first; the background is the next surface.
                      FailedStart{"background", platform::Failure::create_surface, 1,
                                  "intro: cannot create the background picture: create_surface failed as the "
                                  "test asked\n"},
                      FailedStart{"audio_device", platform::Failure::audio_open, 0,
                                  "intro: cannot start the sound: audio_open failed as the test asked\n"}),
    [](const auto& info) { return std::string(info.param.what); });

// The table holds only the text resource, so loading the background bitmap fails, and the message
// names the bitmap id that was looked up.
TEST_F(ShellTest, AMissingBackgroundBitmapIsNamedAndEndsTheProgramWithExitCode1) {
    platform::headless_set_time_step(30);
    std::vector<EmbeddedResource> only_text;
    only_text.push_back({"STRING", nullptr, 1, reinterpret_cast<const unsigned char*>(text.data()), text.size()});
    platform::set_resource_table(only_text.data(), only_text.size());
    testing::internal::CaptureStderr();
    EXPECT_EQ(win_main(platform::program_module()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "intro: cannot load the background picture: the program has no bitmap 101\n");
    EXPECT_EQ(platform::headless_presented_count(), 0u);
    EXPECT_FALSE(platform::headless_display_mode_set());
}

// Each pass resets the headless platform and sets the intro state and options again, so the two
// runs do not share state.
TEST_F(ShellTest, VerboseSaysHowPicturesAreShownWhetherTheSongPlaysAndTheLateBlocks) {
    // The test resources hold no module.
    for (bool verbose : {false, true}) {
        platform::headless_reset();
        g_intro_state = INTRO_SCROLLER;
        g_options.verbose = verbose;
        platform::headless_set_time_step(1);
        testing::internal::CaptureStderr();
        EXPECT_EQ(run_frames(1), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  verbose ? "intro: headless, pictures of 640x480\n"
                            "intro: the song could not be loaded; the intro runs silently\n"
                            "intro: 0 blocks of sound were played late\n"
                          : "");
    }
}

// Two surface creations succeed (the primary and the background) and every later one fails. The
// intro still presents all five frames.
TEST_F(ShellTest, OptionalPicturesThatFailLeaveTheIntroRunning) {
    // The display's primary and the background succeed; the logos, band and font do not.
    platform::headless_fail(platform::Failure::create_surface, 2);
    platform::headless_set_time_step(1);
    EXPECT_EQ(run_frames(5), 0);
    EXPECT_EQ(platform::headless_presented_count(), 5u);
}

// Moves the headless device on block by block, lets the mixing thread fill what it left, and
// tells whether the ring the device plays then holds any sound.
bool ring_sounds_after(int blocks) {
    // Each step moves the device on by one block of stereo 16-bit frames (4 bytes each), then
    // waits until the mixing thread has refilled the ring.
    for (int i = 0; i < blocks; ++i) {
        platform::headless_audio_advance(uint64_t(snd_block_frames(snd_mixing_rate())) * 4);
        snd_wait_for_mixing();
    }
    uint32_t bytes = 0;
    const uint8_t* ring = platform::headless_audio_buffer(&bytes);
    // Any nonzero byte means something was mixed in; a silent ring is all zeros.
    return std::any_of(ring, ring + bytes, [](uint8_t byte) { return byte != 0; });
}

struct MusicCase {
    const char* what;
    bool with_module;
};

class MusicTest : public ShellTest, public ::testing::WithParamInterface<MusicCase> {};

// With the table cleared, the XM resource can still be found. It is copied into the test's own
// table only in the `present` case, next to the picture resources.
TEST_P(MusicTest, TheModuleResourcePlaysAndWithoutItTheIntroRunsSilently) {
    platform::set_resource_table(nullptr, 0);
    const EmbeddedResource* track = platform::find_resource("XM", "TRACK", 0);
    ASSERT_NE(track, nullptr);
    std::vector<TestResource> pictures = intro_resources(&text);
    std::vector<EmbeddedResource> table;
    for (const TestResource& resource : pictures)
        table.push_back({resource.type, nullptr, resource.id, resource.data.data(), resource.data.size()});
    if (GetParam().with_module) table.push_back(*track);
    platform::set_resource_table(table.data(), table.size());

    bool song_playing = false, sounding = false, device_open = false;
    platform::headless_set_time_step(1);
    // The sound is checked at the first present, while the intro is running. Escape comes after
    // frame 3, and the quit at 13 guards against a hang.
    platform::headless_on_present([&](uint64_t count) {
        if (count == 1) {
            device_open = platform::headless_audio_open();
            song_playing = g_song != nullptr && reel_song_player(g_song) != nullptr;
            sounding = ring_sounds_after(3);
        }
        if (count == 3) platform::headless_key_down(platform::KEY_ESCAPE);
        if (count == 13) platform::post_quit_message(99);
    });
    EXPECT_EQ(win_main(platform::program_module()), 0);
    EXPECT_EQ(platform::headless_presented_count(), 3u);
    EXPECT_TRUE(device_open);
    EXPECT_EQ(song_playing, GetParam().with_module);
    EXPECT_EQ(sounding, GetParam().with_module);
    // Shut down: the song freed, the device closed, the pool given back.
    EXPECT_EQ(g_song, nullptr);
    EXPECT_FALSE(platform::headless_audio_open());
    EXPECT_EQ(snd_mixing_rate(), 0);
}

INSTANTIATE_TEST_SUITE_P(Module, MusicTest, ::testing::Values(MusicCase{"present", true}, MusicCase{"missing", false}),
                         [](const auto& info) { return std::string(info.param.what); });

// Each case resets the headless platform before making the window class or the window fail.
TEST_F(ShellTest, WithoutAClassOrAWindowNothingStartsAndTheExitCodeIs1) {
    struct {
        platform::Failure failure;
        const char* line;
    } cases[] = {
        {platform::Failure::register_class, "intro: cannot open the window: register_class failed as the test asked\n"},
        {platform::Failure::create_window, "intro: cannot open the window: create_window failed as the test asked\n"}};
    for (auto c : cases) {
        platform::headless_reset();
        platform::headless_fail(c.failure);
        platform::headless_set_time_step(30);
        testing::internal::CaptureStderr();
        EXPECT_EQ(win_main(platform::program_module()), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
        // Start-up would have hidden the cursor.
        EXPECT_EQ(platform::show_cursor(true), 1);
        EXPECT_EQ(platform::headless_presented_count(), 0u);
    }
}

}  // namespace

namespace {

// Drives the loop one pass at a time through `loop_start` and `loop_pass`, with frames 2 and 3
// marked to be held.
TEST_F(ShellTest, AHeldFrameStaysOnTheScreenUntilSpaceAndIsSaidOnStandardOutput) {
    g_options.hold_at = {2, 3};
    platform::headless_set_time_step(1);
    MessageLoop loop;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(loop_start(&loop, platform::program_module()));
    while (platform::headless_presented_count() < 2) ASSERT_TRUE(loop_pass(&loop));
    // Held: however much time passes, no frame comes and nothing waits longer than a frame step.
    const uint32_t held_since = platform::tick_count();
    // Each of the 100 passes advances the clock by a frame step and at most 1 ms more. The bounds
    // below check that passes neither stall nor wait longer.
    for (int pass = 0; pass < 100; ++pass) ASSERT_TRUE(loop_pass(&loop));
    EXPECT_EQ(platform::headless_presented_count(), 2u);
    EXPECT_GE(platform::tick_count() - held_since, 100u * FRAME_STEP_MS);
    EXPECT_LE(platform::tick_count() - held_since, 100u * (FRAME_STEP_MS + 1));
    // Other keys do not go on; Space does, up to the next frame held.
    platform::headless_key_down('A');
    platform::headless_key_down(platform::KEY_SPACE);
    for (int pass = 0; pass < 100; ++pass) ASSERT_TRUE(loop_pass(&loop));
    EXPECT_EQ(platform::headless_presented_count(), 3u);
    platform::headless_key_down(platform::KEY_SPACE);
    while (platform::headless_presented_count() < 4) ASSERT_TRUE(loop_pass(&loop));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "held at frame 2\nheld at frame 3\n");
}

// Each traced line gives the frame number, the tick count and the device's byte position. The hook
// advances the position by 1000 bytes times the frame number.
TEST_F(ShellTest, TheTraceGivesEachFramesNumberTickCountAndSoundPosition) {
    g_options.trace = true;
    platform::headless_set_time_step(1);
    platform::headless_on_present([](uint64_t count) {
        platform::headless_audio_advance(count * 1000);
        if (count == 3) platform::headless_key_down(platform::KEY_ESCAPE);
    });
    testing::internal::CaptureStdout();
    EXPECT_EQ(win_main(platform::program_module()), 0);
    // The position after frame N is 1000 (1 + 2 + ... + N) bytes; the ticks as in the pacing test.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "frame 1 26 1000\nframe 2 52 3000\nframe 3 78 6000\n");
}

}  // namespace

namespace {

// Surfaces are lost after frame 2. The frame drawn on them is not shown, so three presents take
// four frames.
TEST_F(ShellTest, SurfacesLostAfterAFrameCostTheNextFrameAndAreSaidOnStandardOutput) {
    g_options.lose_surfaces_at = {2};
    g_options.trace = true;
    platform::headless_set_time_step(1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(run_frames(3), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    // Three pictures shown, four frames run: the one drawn on the lost surfaces was not shown.
    size_t frames_run = 0;
    // Counts "frame " at the very start of the output and after each newline, so the "after frame
    // 2" text in the lost line is not counted.
    for (size_t at = out.find("frame "); at != std::string::npos; at = out.find("\nframe ", at + 1)) ++frames_run;
    EXPECT_EQ(frames_run, 4u) << out;
    EXPECT_NE(out.find("frame 2 "), std::string::npos) << out;
    EXPECT_LT(out.find("frame 2 "), out.find("lost the surfaces after frame 2\n")) << out;
    EXPECT_LT(out.find("lost the surfaces after frame 2\n"), out.find("frame 3 ")) << out;
}

}  // namespace
