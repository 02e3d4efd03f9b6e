// The pull call and a player's public edges: reel_player_render in calls of any size gives the
// blocks the mixing thread's block fill gives; rates outside the supported range and null
// arguments are refused, not crashed on; the position follows the play.
#include <gtest/gtest.h>

#include <reel/reel.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "player/player.h"
#include "tests/sound/player_fixture.h"
#include "tests/support/memory_stream.h"

namespace {

constexpr int32_t RATE = 44100;
constexpr int BLOCKS = 60;

// The busy module has envelopes and slides, so its gains ramp across block boundaries: mixing at
// any other boundary would round the running ramps differently.
const std::vector<uint8_t>& tune() {
    static const std::vector<uint8_t> bytes = write_xm(busy_module(4, 125, 1));
    return bytes;
}

// Whole blocks through fill_block, as the mixing thread fills its ring.
std::vector<int16_t> block_fill_output() {
    SongPtr song = load_song_from_memory(tune());
    PlayerPtr handle = open_pull_player(RATE);
    EXPECT_EQ(reel_player_play(handle.get(), song.get()), REEL_OK);
    reel::Player& player = *reel::player_of(handle.get());
    std::vector<int16_t> output;
    const auto hold = reel::hold_player(&player);
    for (int block = 0; block < BLOCKS; ++block) {
        int16_t* pcm = player.ring + 2 * (block % 20) * player.block_frames;
        reel::fill_block(&player, block % 20, int64_t(block) * player.block_frames, pcm);
        output.insert(output.end(), pcm, pcm + 2 * player.block_frames);
    }
    return output;
}

class PullSizes : public ::testing::TestWithParam<int32_t> {};

TEST_P(PullSizes, GiveTheBlocksTheMixingThreadFills) {
    static const std::vector<int16_t> expected = block_fill_output();
    SongPtr song = load_song_from_memory(tune());
    PlayerPtr player = open_pull_player(RATE);
    ASSERT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);
    std::vector<int16_t> output(expected.size());
    const int32_t frames = int32_t(output.size() / 2);
    for (int32_t done = 0; done < frames;) {
        const int32_t count = std::min(GetParam(), frames - done);
        ASSERT_EQ(reel_player_render(player.get(), output.data() + 2 * done, count), count);
        done += count;
    }
    EXPECT_TRUE(output == expected);
}

INSTANTIATE_TEST_SUITE_P(FramesPerCall, PullSizes, ::testing::Values(1, 7, 256, 884, 1000, 4096));

// Every format pulled in calls of any size gives the same frames, whether a call takes whole
// blocks (written straight into the caller's memory) or parts of them (through the player's own
// block), for a play that goes on and for one that ends inside a block; a caller's memory past
// the frames a call returns is left as it was.
size_t frame_bytes(int32_t format) {
    return format == REEL_FORMAT_F32_STEREO ? 2 * sizeof(float)
           : format == REEL_FORMAT_S16_MONO ? sizeof(int16_t)
                                            : 2 * sizeof(int16_t);
}

// With `once`, pulls the play to its end; else its first `frames` frames.
std::vector<unsigned char> pull(int32_t format, int32_t frames_per_call, bool once, int32_t frames) {
    SongPtr song = load_song_from_memory(tune());
    const reel_end_rule rule{sizeof(reel_end_rule), 1, 0};
    if (once) {
        EXPECT_EQ(reel_song_set_end_rule(song.get(), &rule), REEL_OK);
    }
    reel_player_options options = reel_player_default_options(RATE);
    options.format = format;
    PlayerPtr player(reel_player_open(&options, nullptr));
    EXPECT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);
    constexpr unsigned char UNTOUCHED = 0xA5;
    const size_t bytes = frame_bytes(format);
    std::vector<unsigned char> output;
    std::vector<unsigned char> call(size_t(frames_per_call) * bytes);
    for (int32_t rendered = frames_per_call;
         rendered == frames_per_call && (once || int32_t(output.size() / bytes) < frames);) {
        const int32_t asked =
            once ? frames_per_call : std::min(frames_per_call, frames - int32_t(output.size() / bytes));
        std::fill(call.begin(), call.end(), UNTOUCHED);
        rendered = reel_player_render(player.get(), call.data(), asked);
        EXPECT_GE(rendered, 0);
        const auto end = call.begin() + std::max(rendered, 0) * bytes;
        output.insert(output.end(), call.begin(), end);
        EXPECT_TRUE(std::all_of(end, call.end(), [](unsigned char byte) { return byte == UNTOUCHED; }))
            << "memory past the " << rendered << " frames returned";
        if (!once) rendered = frames_per_call;
    }
    return output;
}

class PullFormats : public ::testing::TestWithParam<int32_t> {};

TEST_P(PullFormats, GiveTheSameFramesInCallsOfAnySize) {
    const int32_t block = reel_block_frames(RATE);
    const int32_t frames = 5 * block + 123;
    for (const bool once : {false, true}) {
        const std::vector<unsigned char> frame_by_frame = pull(GetParam(), 1, once, frames);
        ASSERT_FALSE(frame_by_frame.empty());
        // The play that ends does so inside a block, so the last whole-block call comes back short.
        if (once) {
            ASSERT_NE(frame_by_frame.size() / frame_bytes(GetParam()) % size_t(block), 0u);
        }
        for (const int32_t frames_per_call : {7, block, block + 1, 3 * block, 4096}) {
            EXPECT_TRUE(pull(GetParam(), frames_per_call, once, frames) == frame_by_frame)
                << frames_per_call << " frames a call" << (once ? ", to the end" : "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, PullFormats,
                         ::testing::Values(REEL_FORMAT_S16_STEREO, REEL_FORMAT_F32_STEREO, REEL_FORMAT_S16_MONO));

struct RateCase {
    int32_t rate;
    bool supported;
};

class Rates : public ::testing::TestWithParam<RateCase> {};

TEST_P(Rates, OutsideTheSupportedRangeAreRefused) {
    const RateCase c = GetParam();
    for (const bool with_device : {false, true}) {
        TestDevice device;
        const reel_output_device record = device.device();
        reel_player_options options = reel_player_default_options(c.rate);
        options.device = with_device ? &record : nullptr;
        reel_error error = REEL_OK;
        PlayerPtr player(reel_player_open(&options, &error));
        EXPECT_EQ(error, c.supported ? REEL_OK : REEL_ERROR_RANGE) << c.rate << " Hz";
        EXPECT_EQ(reel_player_rate(player.get()), c.supported ? c.rate : 0) << c.rate << " Hz";
        EXPECT_EQ(device.is_open, c.supported && with_device) << c.rate << " Hz";
        if (with_device && c.supported) {
            EXPECT_EQ(device.rate, c.rate);
        }
    }
    EXPECT_EQ(reel_block_frames(c.rate) > 0, c.supported);
}

INSTANTIATE_TEST_SUITE_P(Limits, Rates,
                         ::testing::Values(RateCase{0, false}, RateCase{-1, false}, RateCase{-44100, false},
                                           RateCase{INT32_MIN, false}, RateCase{REEL_MIN_RATE - 1, false},
                                           RateCase{REEL_MIN_RATE, true}, RateCase{44100, true},
                                           RateCase{REEL_MAX_RATE, true}, RateCase{REEL_MAX_RATE + 1, false},
                                           RateCase{INT32_MAX, false}));

TEST(Player, BlockFramesFollowTheRate) {
    EXPECT_EQ(reel_block_frames(44100), 884);
    EXPECT_EQ(reel_block_frames(8000), 160);
    EXPECT_EQ(reel_block_frames(96000), 1920);
    EXPECT_EQ(reel_block_frames(22050), 444);
}

// Every public call on players and Songs with null or out-of-range arguments: a defined result,
// no crash.
TEST(Player, NullArgumentsAreDefined) {
    SongPtr song = load_song_from_memory(tune());
    ASSERT_TRUE(song);
    PlayerPtr player = open_pull_player(RATE);
    EXPECT_EQ(reel_player_play(nullptr, song.get()), REEL_ERROR_NULL);
    EXPECT_EQ(reel_player_play(player.get(), nullptr), REEL_ERROR_NULL);
    EXPECT_EQ(reel_song_player(nullptr), nullptr);
    EXPECT_EQ(reel_song_stop(nullptr), REEL_ERROR_NULL);
    EXPECT_EQ(reel_song_pause(nullptr, true), REEL_ERROR_NULL);
    EXPECT_EQ(reel_song_set_position(nullptr, 0, 0), REEL_ERROR_NULL);
    EXPECT_EQ(reel_song_set_bpm(nullptr, 125), REEL_ERROR_NULL);
    reel_song_free(nullptr);
    reel_player_close(nullptr);
    EXPECT_EQ(reel_player_rate(nullptr), 0);
    EXPECT_EQ(reel_player_voices_playing(nullptr), 0);
    EXPECT_EQ(reel_player_late_blocks(nullptr), 0u);
    EXPECT_EQ(reel_player_wait_for_mixing(nullptr), REEL_ERROR_NULL);
    EXPECT_EQ(reel_player_wait_for_mixing(player.get()), REEL_OK) << "no thread to wait for";
    EXPECT_EQ(reel_block_frames(0), 0);
    reel_position position{1, 2, 3, 4, 5};
    EXPECT_EQ(reel_song_get_position(nullptr, &position), REEL_ERROR_NULL);
    EXPECT_EQ(position.order, 1);
    EXPECT_EQ(reel_song_get_position(song.get(), nullptr), REEL_ERROR_NULL);
    // A Song in no player cannot be held, retimed or moved.
    EXPECT_EQ(reel_song_pause(song.get(), true), REEL_ERROR_NOT_STARTED);
    EXPECT_EQ(reel_song_set_bpm(song.get(), 125), REEL_ERROR_NOT_STARTED);
    EXPECT_EQ(reel_song_set_position(song.get(), 0, 0), REEL_ERROR_NOT_STARTED);
    EXPECT_EQ(reel_song_stop(song.get()), REEL_OK);
    // Out of range on a started Song, which stays as it was.
    ASSERT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);
    for (const int32_t bpm : {REEL_MIN_BPM - 1, REEL_MAX_BPM + 1, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(reel_song_set_bpm(song.get(), bpm), REEL_ERROR_RANGE) << bpm;
    }
    for (const int32_t order : {-1, reel_song_order_count(song.get()), INT32_MAX}) {
        EXPECT_EQ(reel_song_set_position(song.get(), order, 0), REEL_ERROR_RANGE) << order;
    }
    ASSERT_EQ(reel_song_get_position(song.get(), &position), REEL_OK);
    EXPECT_EQ(position.bpm, 125);
    EXPECT_EQ(position.order, 0);
    EXPECT_STREQ(reel_version(), REEL_VERSION_STRING);
}

TEST(Player, PositionFollowsThePlay) {
    // Speed 6, 125 BPM (882 frames a tick), orders 0 1 0.
    XmModule module;
    module.channels = 4;
    module.orders = {0, 1, 0};
    module.patterns = {XmPattern{.rows = 16}, XmPattern{.rows = 8}};
    module.cell(0, 0, 0) = {.note = 49, .instrument = 1};
    module.instruments.emplace_back().samples.push_back(XmSample{.pcm = tone(100, 10, 50)});
    SongPtr song = load_module(module);
    ASSERT_TRUE(song);
    reel_position position{};
    ASSERT_EQ(reel_song_get_position(song.get(), &position), REEL_OK);
    EXPECT_EQ(position.order, 0);
    EXPECT_EQ(position.pattern, 0);
    EXPECT_EQ(position.row, 0);
    EXPECT_EQ(position.speed, 6);
    EXPECT_EQ(position.bpm, 125);
    EXPECT_EQ(reel_song_channel_count(song.get()), 4);
    EXPECT_EQ(reel_song_order_count(song.get()), 3);

    PlayerPtr player = open_pull_player(RATE);
    ASSERT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);
    // 16 rows of pattern 0 at 6 ticks of 882 frames, and one frame of order 1 (pattern 1), whose
    // first tick comes before the end of the block that frame is mixed in.
    render(player.get(), 882 * 6 * 16 + 1);
    ASSERT_EQ(reel_song_get_position(song.get(), &position), REEL_OK);
    EXPECT_EQ(position.order, 1);
    EXPECT_EQ(position.pattern, 1);
    EXPECT_EQ(position.row, 0);
}

}  // namespace
