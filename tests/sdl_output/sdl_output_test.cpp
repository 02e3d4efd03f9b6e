// The SDL2 output device on SDL's dummy audio driver: no sound card needed, but SDL's own audio
// thread calls the device as a real one would.
#include <gtest/gtest.h>

#include <reel/reel.h>
#include <reel/sdl_output.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// Each test points SDL at its dummy driver before anything opens and shuts all of SDL down
// afterwards, so a test's SDL_WasInit check sees only what the device left running.
class SdlOutputTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
    void TearDown() override { SDL_Quit(); }
    // Every call below goes through this table's function pointers, passing its context to open.
    const reel_output_device& device = *reel_sdl_output_device();
};

TEST_F(SdlOutputTest, PlaysTheRingOverAndOver) {
    // The ring holds 512 stereo 16-bit frames, which is 2048 bytes, the size handed to open.
    std::vector<int16_t> ring(2 * 512);
    void* handle = device.open(device.context, 44100, ring.data(), 2048);
    ASSERT_NE(handle, nullptr) << SDL_GetError();
    uint64_t last = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The position can reach four times the ring size only if it keeps counting across wraps; the
    // ten-second deadline keeps a stalled audio thread from hanging the test.
    while (device.position(handle) < 4 * 2048 && std::chrono::steady_clock::now() < deadline) {
        const uint64_t now = device.position(handle);
        // The position is read here while SDL's thread advances it, and it must never step back.
        EXPECT_GE(now, last);
        last = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GE(device.position(handle), 4u * 2048u);
    device.close(handle);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "closing stops the audio subsystem it started";
}

TEST_F(SdlOutputTest, RefusesWhatIsNotARingOfWholeFrames) {
    std::vector<int16_t> ring(2 * 512);
    // A null ring, an empty one, 2046 bytes (half a frame short of 2048) and a zero rate are each
    // refused.
    EXPECT_EQ(device.open(device.context, 44100, nullptr, 2048), nullptr);
    EXPECT_EQ(device.open(device.context, 44100, ring.data(), 0), nullptr);
    EXPECT_EQ(device.open(device.context, 44100, ring.data(), 2046), nullptr);
    EXPECT_EQ(device.open(device.context, 0, ring.data(), 2048), nullptr);
}

TEST_F(SdlOutputTest, DriverThatCannotOpenFailsThePlayer) {
    // Set after SetUp, this driver name makes SDL's open fail, and the player must report that as
    // a device error.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    reel_player_options options = reel_player_default_options(44100);
    options.device = &device;
    reel_error error = REEL_OK;
    EXPECT_EQ(reel_player_open(&options, &error), nullptr);
    EXPECT_EQ(error, REEL_ERROR_DEVICE);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "a device that failed to open leaves SDL's audio stopped";
}

// A player's mixing thread keeps the ring filled while SDL's audio thread plays it.
TEST_F(SdlOutputTest, PlayerMixesIntoTheRingSdlPlays) {
    reel_player_options options = reel_player_default_options(44100);
    options.device = &device;
    reel_error error = REEL_OK;
    reel_player* player = reel_player_open(&options, &error);
    ASSERT_NE(player, nullptr) << reel_error_text(error) << ": " << SDL_GetError();
    int16_t frames[2 * 8];
    // A player with a device is fed by its own mixing thread, so pulling frames from it by hand is
    // refused with the negated error code.
    EXPECT_EQ(reel_player_render(player, frames, 8), -REEL_ERROR_NOT_PULLED);
    EXPECT_EQ(reel_player_wait_for_mixing(player), REEL_OK);
    EXPECT_EQ(reel_player_rate(player), 44100);
    reel_player_close(player);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

}  // namespace
