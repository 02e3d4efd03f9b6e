// The pull call and the Sound system's public edges: snd_render in calls of any size gives the
// blocks the mixing thread's block fill gives; pulling and a mixing thread refuse each other;
// rates outside the supported range and null arguments are refused, not crashed on.
#include <gtest/gtest.h>

#include <reel/reel.h>

#include <climits>
#include <vector>

#include "app/output_device.h"
#include "platform/backend.h"
#include "platform/headless.h"
#include "sound/sound_system.h"
#include "tests/song/damaged_support.h"
#include "tests/support/memory_stream.h"

namespace {

constexpr int32_t RATE = 44100;
constexpr int BLOCKS = 60;

// The tune fixture has envelopes and slides, so its gains ramp across block boundaries: mixing at
// any other boundary would round the running ramps differently.
SongPtr started_tune() {
    SongPtr song = load_module(fixture_modules()[0].module);
    EXPECT_TRUE(song);
    EXPECT_TRUE(song_play(song.get()));
    return song;
}

// Whole blocks through snd_fill_block, as the mixing thread fills its ring.
std::vector<int16_t> block_fill_output() {
    EXPECT_TRUE(snd_open_pull(RATE));
    SongPtr song = started_tune();
    std::vector<int16_t> output;
    for (int block = 0; block < BLOCKS; ++block) {
        snd_fill_block(block % 20);
        output.insert(output.end(), snd_ring_block(block % 20), snd_ring_block(block % 20) + 2 * block_frames);
    }
    song_stop(song.get());
    snd_close();
    return output;
}

class PullSizes : public ::testing::TestWithParam<int32_t> {};

TEST_P(PullSizes, GiveTheBlocksTheMixingThreadFills) {
    static const std::vector<int16_t> expected = block_fill_output();
    ASSERT_TRUE(snd_open_pull(RATE));
    SongPtr song = started_tune();
    std::vector<int16_t> output(expected.size());
    const int32_t frames = int32_t(output.size() / 2);
    for (int32_t done = 0; done < frames;) {
        const int32_t count = std::min(GetParam(), frames - done);
        ASSERT_EQ(snd_render(output.data() + 2 * done, count), count);
        done += count;
    }
    song_stop(song.get());
    snd_close();
    EXPECT_TRUE(output == expected);
}

INSTANTIATE_TEST_SUITE_P(FramesPerCall, PullSizes, ::testing::Values(1, 7, 256, 884, 1000, 4096));

TEST(Pull, RefusedWithoutAPullSoundSystem) {
    std::vector<int16_t> frames(2 * 16, 7);
    snd_close();
    EXPECT_EQ(snd_render(frames.data(), 16), -1);
    ASSERT_TRUE(snd_open_pull(RATE));
    EXPECT_EQ(snd_render(nullptr, 16), -1);
    EXPECT_EQ(snd_render(frames.data(), 0), 0);
    EXPECT_EQ(snd_render(frames.data(), -5), 0);
    EXPECT_EQ(frames, std::vector<int16_t>(2 * 16, 7)) << "nothing written";
    snd_close();
}

class PullAndThread : public ::testing::Test {
protected:
    void SetUp() override {
        platform::use_backend(platform::Backend::headless);
        platform::headless_reset();
        use_memory_stream({});
        snd_set_output_device(intro_output_device());
    }
    void TearDown() override {
        snd_close();
        snd_set_output_device(nullptr);
        snd_set_stream_callbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
        platform::headless_reset();
    }
};

TEST_F(PullAndThread, RefuseEachOther) {
    ASSERT_TRUE(snd_init(RATE, 0));
    int16_t frames[2 * 8]{};
    EXPECT_EQ(snd_render(frames, 8), -1);
    EXPECT_FALSE(snd_open_pull(RATE));
    EXPECT_EQ(snd_mixing_rate(), RATE) << "the threaded Sound system runs on";
    snd_close();

    ASSERT_TRUE(snd_open_pull(RATE));
    EXPECT_FALSE(snd_init(RATE, 0));
    EXPECT_FALSE(platform::headless_audio_open());
    EXPECT_EQ(snd_render(frames, 8), 8) << "the pull Sound system stays open";
}

TEST_F(PullAndThread, InitNeedsACompleteDevice) {
    SndOutputDevice incomplete = *intro_output_device();
    incomplete.position = nullptr;
    snd_set_output_device(&incomplete);
    EXPECT_FALSE(snd_init(RATE, 0));
    snd_set_output_device(nullptr);
    EXPECT_FALSE(snd_init(RATE, 0));
    EXPECT_EQ(snd_mixing_rate(), 0);
}

TEST_F(PullAndThread, DeviceIsKeptWhileTheThreadRuns) {
    ASSERT_TRUE(snd_init(RATE, 0));
    snd_set_output_device(nullptr);
    snd_close();
    EXPECT_TRUE(snd_init(RATE, 0)) << "the device set before the thread started";
}

struct RateCase {
    int32_t rate;
    bool supported;
};

class Rates : public PullAndThread, public ::testing::WithParamInterface<RateCase> {};

TEST_P(Rates, OutsideTheSupportedRangeAreRefused) {
    const RateCase c = GetParam();
    EXPECT_EQ(snd_open_pull(c.rate), c.supported);
    EXPECT_EQ(snd_mixing_rate(), c.supported ? c.rate : 0);
    snd_close();
    EXPECT_EQ(snd_init(c.rate, 0), c.supported);
    EXPECT_EQ(platform::headless_audio_open(), c.supported);
    snd_close();
    EXPECT_EQ(snd_block_frames(c.rate) > 0, c.supported);
}

INSTANTIATE_TEST_SUITE_P(Limits, Rates,
                         ::testing::Values(RateCase{0, false}, RateCase{-1, false}, RateCase{-44100, false},
                                           RateCase{INT32_MIN, false}, RateCase{SND_MIN_RATE - 1, false},
                                           RateCase{SND_MIN_RATE, true}, RateCase{44100, true},
                                           RateCase{SND_MAX_RATE, true}, RateCase{SND_MAX_RATE + 1, false},
                                           RateCase{INT32_MAX, false}));

TEST(SoundSystem, BlockFramesFollowTheRate) {
    EXPECT_EQ(snd_block_frames(44100), 884);
    EXPECT_EQ(snd_block_frames(8000), 160);
    EXPECT_EQ(snd_block_frames(96000), 1920);
    EXPECT_EQ(snd_block_frames(22050), 444);
}

TEST(SoundSystem, SongsNeedAnOpenSoundSystem) {
    snd_close();
    SongPtr song = load_module(fixture_modules()[0].module);
    ASSERT_TRUE(song);
    EXPECT_FALSE(song_play(song.get()));
    ASSERT_TRUE(snd_open_pull(RATE));
    EXPECT_TRUE(song_play(song.get()));
    snd_close();
    EXPECT_TRUE(song_stop(song.get()));
}

// Every public function with null or out-of-range arguments: a defined result, no crash.
TEST(SoundSystem, NullArgumentsAreDefined) {
    EXPECT_FALSE(song_play(nullptr));
    EXPECT_FALSE(song_stop(nullptr));
    EXPECT_FALSE(song_free(nullptr));
    EXPECT_FALSE(song_set_bpm(nullptr, 125));
    sample_free(nullptr);
    EXPECT_STREQ(song_title(nullptr), "");
    EXPECT_STREQ(song_tracker(nullptr), "");
    EXPECT_EQ(song_channel_count(nullptr), 0);
    EXPECT_EQ(song_order_count(nullptr), 0);
    SongPosition position{1, 2, 3, 4, 5};
    EXPECT_FALSE(song_get_position(nullptr, &position));
    EXPECT_EQ(position.order, 1);
    SongPtr song = load_module(fixture_modules()[0].module);
    EXPECT_FALSE(song_get_position(song.get(), nullptr));
    EXPECT_EQ(song_load(nullptr, nullptr), nullptr);
    snd_set_output_device(nullptr);
    EXPECT_STREQ(reel_version(), REEL_VERSION_STRING);
}

TEST(SoundSystem, PositionFollowsThePlay) {
    SongPtr song = load_module(fixture_modules()[0].module);  // speed 6, BPM 125, orders 0 1 0
    ASSERT_TRUE(song);
    SongPosition position{};
    ASSERT_TRUE(song_get_position(song.get(), &position));
    EXPECT_EQ(position.order, 0);
    EXPECT_EQ(position.pattern, 0);
    EXPECT_EQ(position.row, 0);
    EXPECT_EQ(position.speed, 6);
    EXPECT_EQ(position.bpm, 125);
    EXPECT_EQ(song_channel_count(song.get()), 4);
    EXPECT_EQ(song_order_count(song.get()), 3);

    ASSERT_TRUE(snd_open_pull(RATE));
    ASSERT_TRUE(song_play(song.get()));
    // 16 rows of pattern 0 at 6 ticks of 882 frames, and one frame of order 1 (pattern 1), whose
    // first tick comes before the end of the block that frame is mixed in.
    std::vector<int16_t> frames(2 * (882 * 6 * 16 + 1));
    snd_render(frames.data(), int32_t(frames.size() / 2));
    ASSERT_TRUE(song_get_position(song.get(), &position));
    EXPECT_EQ(position.order, 1);
    EXPECT_EQ(position.pattern, 1);
    EXPECT_EQ(position.row, 0);
    song_stop(song.get());
    snd_close();
}

}  // namespace
