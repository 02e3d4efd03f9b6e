// The program as a whole, through its entry function on the headless backend, with one required
// start-up step made to fail (exit code 1) or none (ended by Escape, exit code 0): it gives back
// everything it took. Surfaces, the display mode, the audio device and the voice pool are counted;
// memory is left to LeakSanitizer, asked in the middle of the run in AddressSanitizer builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "app/app.h"
#include "platform/backend.h"
#include "platform/headless.h"
#include "platform/window.h"
#include "tests/support/picture_fixture.h"

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

namespace {

struct StartCase {
    const char* name;
    bool fails;
    platform::Failure failure;
    int successes;  // calls of the failing operation that still succeed
};

void PrintTo(const StartCase& start, std::ostream* out) { *out << start.name; }

class StartFailureLeakTest : public IntroRunTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartFailureLeakTest, EndsWithItsExitCodeAndGivesEverythingBack) {
    const StartCase& start = GetParam();
    platform::headless_set_time_step(30);
    if (start.fails) platform::headless_fail(start.failure, start.successes);
    // A start that succeeds runs three frames and is ended by Escape; should the loop not end,
    // the quit request after thirteen makes the test fail instead of hang.
    platform::headless_on_present([](uint64_t count) {
        if (count == 3) platform::headless_key_down(platform::KEY_ESCAPE);
        if (count == 13) platform::post_quit_message(99);
    });
    testing::internal::CaptureStderr();
    EXPECT_EQ(win_main(platform::program_module()), start.fails ? 1 : 0);
    // One line naming the failed step, nothing for a start that succeeds.
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), start.fails ? 1 : 0) << said;
    if (start.fails) {
        EXPECT_EQ(platform::headless_presented_count(), 0u);
    } else {
        EXPECT_GE(platform::headless_presented_count(), 3u);
    }
    platform::shutdown();

    EXPECT_EQ(platform::headless_live_surfaces(), 0);
    EXPECT_FALSE(platform::headless_display_mode_set());
    EXPECT_FALSE(platform::headless_audio_open());
    EXPECT_EQ(snd_mixing_rate(), 0);
    EXPECT_EQ(g_song, nullptr);
#ifdef __SANITIZE_ADDRESS__
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "LeakSanitizer found leaks (see above)";
#endif
}

INSTANTIATE_TEST_SUITE_P(RequiredSteps, StartFailureLeakTest,
                         ::testing::Values(StartCase{"display_device", true, platform::Failure::draw_create, 0},
                                           StartCase{"cooperative_level", true, platform::Failure::cooperative_level,
                                                     0},
                                           StartCase{"display_mode", true, platform::Failure::display_mode, 0},
                                           StartCase{"primary_surface", true, platform::Failure::create_surface, 0},
                                           StartCase{"back_buffer", true, platform::Failure::attached_surface, 0},
                                           StartCase{"background", true, platform::Failure::create_surface, 1},
                                           StartCase{"audio_device", true, platform::Failure::audio_open, 0},
                                           StartCase{"none", false, platform::Failure::audio_open, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
