/*
 * Checks the audio API on the headless backend, where a device's play position moves only when the
 * test calls headless_audio_advance. An open device reports 0, then the running total of advances,
 * then 0 after audio_reset, and it stays 0 through a later advance. audio_open returns null and
 * opens no stream for a null buffer, a length of 0 or 4002, a rate of 0, or an injected open
 * failure.
 */
#include <vector>

#include "platform/audio.h"
#include "platform/headless.h"
#include "tests/platform/fixtures.h"

using namespace platform;

namespace {

TEST_F(HeadlessTest, AudioPositionMovesOnlyWithTheOwnerUntilReset) {
    std::vector<int16_t> ring(2 * 1000);
    AudioDevice* device = audio_open(44100, ring.data(), 4000);
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(headless_audio_open());
    EXPECT_EQ(audio_position(device), 0u);
    headless_audio_advance(3000);
    headless_audio_advance(3000);
    // The count goes on past the ring's length; the owner takes it modulo the ring.
    EXPECT_EQ(audio_position(device), 6000u);
    audio_reset(device);
    EXPECT_EQ(audio_position(device), 0u);
    headless_audio_advance(100);
    EXPECT_EQ(audio_position(device), 0u);
    audio_close(device);
    EXPECT_FALSE(headless_audio_open());
    headless_audio_advance(100);
}

TEST_F(HeadlessTest, AudioOpenRefusesBadBuffersAndInjectedFailures) {
    std::vector<int16_t> ring(2 * 1000);
    EXPECT_EQ(audio_open(44100, nullptr, 4000), nullptr);
    EXPECT_EQ(audio_open(44100, ring.data(), 0), nullptr);
    EXPECT_EQ(audio_open(44100, ring.data(), 4002), nullptr);
    EXPECT_EQ(audio_open(0, ring.data(), 4000), nullptr);
    headless_fail(Failure::audio_open);
    EXPECT_EQ(audio_open(44100, ring.data(), 4000), nullptr);
    EXPECT_FALSE(headless_audio_open());
    audio_close(nullptr);
}

}  // namespace
