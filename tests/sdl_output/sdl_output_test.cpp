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

class SdlOutputTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
    void TearDown() override { SDL_Quit(); }
    const SndOutputDevice& device = *snd_sdl_output_device();
};

TEST_F(SdlOutputTest, PlaysTheRingOverAndOver) {
    std::vector<int16_t> ring(2 * 512);
    void* handle = device.open(device.context, 44100, ring.data(), 2048);
    ASSERT_NE(handle, nullptr) << SDL_GetError();
    uint64_t last = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (device.position(handle) < 4 * 2048 && std::chrono::steady_clock::now() < deadline) {
        const uint64_t now = device.position(handle);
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
    EXPECT_EQ(device.open(device.context, 44100, nullptr, 2048), nullptr);
    EXPECT_EQ(device.open(device.context, 44100, ring.data(), 0), nullptr);
    EXPECT_EQ(device.open(device.context, 44100, ring.data(), 2046), nullptr);
    EXPECT_EQ(device.open(device.context, 0, ring.data(), 2048), nullptr);
}

TEST_F(SdlOutputTest, DriverThatCannotOpenFailsTheSoundSystem) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    snd_set_output_device(&device);
    snd_set_stream_callbacks([](const char*) -> void* { return nullptr; }, [](void*) {},
                             [](void*, int32_t, void*) { return 0; }, [](void*, int32_t, int32_t) {},
                             [](void*) { return 0; });
    EXPECT_FALSE(snd_init(44100, 0));
    EXPECT_EQ(snd_mixing_rate(), 0);
    snd_set_stream_callbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
    snd_set_output_device(nullptr);
}

}  // namespace
