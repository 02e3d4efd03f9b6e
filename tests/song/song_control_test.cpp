// Song control through the public calls: starting, stopping, pausing, moving and retiming Songs in
// a pulled player, and several Songs in one player.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <reel/reel.h>
#include "player/player.h"
#include "records/records.h"
#include "replay/replay.h"
#include "tests/support/memory_stream.h"

namespace {

XmModule three_channel_module() {
    XmModule module;
    module.channels = 3;
    module.orders = {0};
    module.patterns = {XmPattern{.rows = 4}};
    module.bpm = 150;
    module.speed = 5;
    module.instruments.emplace_back().samples.push_back(XmSample{.pcm = {1, 2, 3}});
    return module;
}

struct PlayerClose {
    void operator()(reel_player* player) const { reel_player_close(player); }
};
using PlayerPtr = std::unique_ptr<reel_player, PlayerClose>;

PlayerPtr open_player(uint32_t flags = 0) {
    reel_player_options options = reel_player_default_options(44100);
    options.flags = flags;
    return PlayerPtr(reel_player_open(&options, nullptr));
}

// The player's block at 44,100 Hz: song control is heard from the next one.
const int32_t BLOCK = reel_block_frames(44100);

// Frames of the Songs started in `player` as the pull call gives them.
std::vector<int16_t> render(reel_player* player, int32_t frames) {
    std::vector<int16_t> output(2 * size_t(frames));
    EXPECT_EQ(reel_player_render(player, output.data(), frames), frames);
    return output;
}

bool silent(const std::vector<int16_t>& frames) {
    return std::all_of(frames.begin(), frames.end(), [](int16_t v) { return v == 0; });
}

reel_position position_of(const reel_song* song) {
    reel_position position{};
    EXPECT_EQ(reel_song_get_position(song, &position), REEL_OK);
    return position;
}

class SongControl : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(player, nullptr); }
    std::vector<int16_t> render(int32_t frames) { return ::render(player.get(), frames); }
    reel_error play() { return reel_player_play(player.get(), song.get()); }

    PlayerPtr player = open_player();
    SongPtr song = load_module(three_channel_module());
};

TEST(SetTempo, FramesPerTick) {
    struct Case {
        int32_t bpm;
        int32_t frames;
    };
    reel::Song song{};
    song.rate = 44100;
    for (Case c : {Case{125, 882}, Case{150, 735}, Case{32, 3445}, Case{255, 432}, Case{1, 110250}}) {
        song.tick_samples_left = 17;
        ASSERT_TRUE(reel::set_tempo(&song, c.bpm));
        EXPECT_EQ(song.bpm, c.bpm);
        EXPECT_EQ(song.samples_per_tick, c.frames) << c.bpm;
        EXPECT_EQ(song.tick_samples_left, 17);
    }
    for (int32_t rate : {8000, 22050, 44100, 48000, 96000}) {
        song.rate = rate;
        for (int32_t bpm = 1; bpm <= 255; ++bpm) {
            ASSERT_TRUE(reel::set_tempo(&song, bpm));
            ASSERT_EQ(song.samples_per_tick, rate * 5 / (2 * bpm)) << rate << " " << bpm;
        }
    }
}

// The shortest tick a caller can ask for, BPM 255 at the lowest rate, still lasts many frames: a
// tick of none would have the player run ticks without end.
TEST(SetTempo, TheShortestTickLastsManyFrames) {
    reel::Song song{};
    song.rate = REEL_MIN_RATE;
    ASSERT_TRUE(reel::set_tempo(&song, REEL_MAX_BPM));
    EXPECT_EQ(song.samples_per_tick, 78);
}

// Speed 5 at BPM 150 makes rows of 5 ticks of 735 frames: row 1 starts at frame 3,675, in the
// fifth mixing block (3,536 to 4,420 at 884 frames a block).
TEST_F(SongControl, PlayStartsAtTheFirstRowWithTheModulesTempo) {
    reel_position position = position_of(song.get());
    EXPECT_EQ(position.row, 0) << "never started: its start";
    EXPECT_EQ(position.speed, 5);
    EXPECT_EQ(position.bpm, 150);
    ASSERT_EQ(play(), REEL_OK);
    EXPECT_EQ(reel_song_player(song.get()), player.get());
    render(4 * BLOCK);
    position = position_of(song.get());
    EXPECT_EQ(position.row, 0);
    EXPECT_EQ(position.speed, 5);
    EXPECT_EQ(position.bpm, 150);
    render(1);
    EXPECT_EQ(position_of(song.get()).row, 1);
}

// Blocks rendered until `song` shows row `row`; `limit` when it does not get there in as many.
int32_t blocks_until_row(reel_player* player, const reel_song* song, int32_t row, int32_t limit) {
    for (int32_t blocks = 0; blocks < limit; ++blocks) {
        render(player, BLOCK);
        if (position_of(song).row == row) return blocks + 1;
    }
    return limit;
}

// A tempo from a caller outside 1..255 is refused and the Song plays on at the one it had; within
// it, the Song plays at it from the next tick. Either way a later tempo is heard from the next
// tick: no value freezes the Song (0 once made a tick of 13.5 hours) or races through ticks of a
// frame (a negative or huge one).
TEST_F(SongControl, ATempoOutsideTheRangeIsRefusedAndEveryOneLeavesTheSongPlaying) {
    struct Case {
        int32_t bpm;
        bool taken;
    };
    for (Case c : {Case{0, false}, Case{-1, false}, Case{1, true}, Case{255, true}, Case{256, false},
                   Case{INT32_MIN, false}, Case{INT32_MAX, false}}) {
        SCOPED_TRACE(c.bpm);
        ASSERT_EQ(play(), REEL_OK);
        EXPECT_EQ(reel_song_set_bpm(song.get(), c.bpm), c.taken ? REEL_OK : REEL_ERROR_RANGE);
        const int32_t bpm = c.taken ? c.bpm : 150;
        EXPECT_EQ(position_of(song.get()).bpm, bpm);
        // Speed 5: row 1 starts after five ticks of 2.5 / bpm seconds, in the block holding that frame.
        const int32_t row_1_frame = 5 * (44100 * 5 / (2 * bpm));
        EXPECT_EQ(blocks_until_row(player.get(), song.get(), 1, 1000), row_1_frame / BLOCK + 1);
        // Back at the module's tempo once the tick under way ends: row 2 comes within that tick
        // and five of 735 frames.
        ASSERT_EQ(reel_song_set_bpm(song.get(), 150), REEL_OK);
        const int32_t most_frames = 44100 * 5 / (2 * bpm) + 5 * 735;
        EXPECT_LE(blocks_until_row(player.get(), song.get(), 2, 1000), most_frames / BLOCK + 2);
        const reel_position position = position_of(song.get());
        EXPECT_EQ(position.bpm, 150);
        EXPECT_EQ(position.order, 0);
    }
}

// Notes on rows 0, 1 and 2 (row 1 sets speed 2, so rows 1, 2 and 3 start at frames 3,675, 5,145
// and 6,615); on row 3, `row_3_effect`.
XmModule changing_module(XmCell row_3_effect, XmCell row_0_effect = {}) {
    XmModule module = three_channel_module();
    module.cell(0, 0, 0) = {.note = 49, .instrument = 1, .effect = row_0_effect.effect, .param = row_0_effect.param};
    module.cell(0, 1, 1) = {.note = 61, .instrument = 1, .effect = 0x0F, .param = 0x02};
    module.cell(0, 2, 2) = {.note = 37, .instrument = 1};
    module.cell(0, 3, 0) = row_3_effect;
    module.instruments[0].samples[0] = XmSample{.pcm = {90, 50, -90, -50}, .loop = XmLoop::forward, .loop_length = 4};
    return module;
}

// The sum of the magnitudes from after the last note's ramp (5,145 + 128 frames) up to row 3.
int64_t level(const std::vector<int16_t>& frames) {
    int64_t sum = 0;
    for (size_t k = 2 * 5300; k < 2 * 6615; ++k) sum += std::abs(frames[k]);
    return sum;
}

// Row by row and at the global volume the module starts with; the samples themselves differ a
// little, because each start ramps its voices from the gains the last play left them.
TEST_F(SongControl, PlayingAgainPlaysAsTheFirstTime) {
    song = load_module(changing_module({.effect = 0x10, .param = 0x10}));  // G10: a quarter
    std::vector<std::vector<int16_t>> plays;
    std::vector<std::vector<int32_t>> positions(2);
    for (int play_count = 0; play_count < 2; ++play_count) {
        ASSERT_EQ(play(), REEL_OK);
        EXPECT_EQ(reel_song_player(song.get()), player.get());
        plays.emplace_back();
        for (int block = 0; block < 9; ++block) {
            const std::vector<int16_t> frames = render(BLOCK);
            plays.back().insert(plays.back().end(), frames.begin(), frames.end());
            const reel_position position = position_of(song.get());
            positions[play_count].insert(positions[play_count].end(),
                                         {position.order, position.row, position.speed, position.bpm});
        }
    }
    EXPECT_EQ(positions[0], positions[1]);
    EXPECT_EQ(std::vector<int32_t>(positions[0].end() - 4, positions[0].end()), (std::vector<int32_t>{0, 3, 2, 150}));
    EXPECT_GT(level(plays[0]), 0);
    EXPECT_NEAR(double(level(plays[1])) / double(level(plays[0])), 1.0, 0.1) << "not still at a quarter";
}

TEST_F(SongControl, AStartKeepsTheGlobalVolumeSlideMemory) {
    song = load_module(changing_module({.effect = 0x11, .param = 0x08}, {.effect = 0x11, .param = 0x00}));
    std::vector<std::vector<int16_t>> plays;
    for (int play_count = 0; play_count < 2; ++play_count) {
        ASSERT_EQ(play(), REEL_OK);
        plays.push_back(render(9 * BLOCK));
    }
    // The second time, row 0's H00 slides by the 08 that row 3 left: on its four later ticks,
    // from 64 down to 32.
    EXPECT_NEAR(double(level(plays[1])) / double(level(plays[0])), 0.5, 0.1);
}

TEST_F(SongControl, PauseHoldsThePlaceInSilenceAndResumeGoesOn) {
    song = load_module(changing_module({}));
    const std::vector<int16_t> straight = [&] {
        EXPECT_EQ(play(), REEL_OK);
        return render(9 * BLOCK);
    }();
    ASSERT_EQ(play(), REEL_OK);
    std::vector<int16_t> paused = render(4 * BLOCK);
    const reel_position before = position_of(song.get());
    ASSERT_EQ(reel_song_pause(song.get(), true), REEL_OK);
    EXPECT_EQ(reel_player_voices_playing(player.get()), 1) << "a paused voice keeps its sample";
    EXPECT_TRUE(silent(render(3 * BLOCK)));
    EXPECT_EQ(position_of(song.get()).row, before.row);
    ASSERT_EQ(reel_song_pause(song.get(), false), REEL_OK);
    const std::vector<int16_t> rest = render(5 * BLOCK);
    paused.insert(paused.end(), rest.begin(), rest.end());
    // Ramps aside (each start begins from the gains the last one left), the same music resumes.
    EXPECT_NEAR(double(level(paused)) / double(level(straight)), 1.0, 0.1);
    EXPECT_EQ(position_of(song.get()).row, 3);
}

// A time limit of 735 frames ends the Song at its second tick, inside the first block: the Song
// is silent from the first frame of that tick, and the render, every Song of the player having
// ended, returns the frames up to it (those of a play without the limit), then none.
TEST_F(SongControl, AnEndInsideABlockEndsTheRenderAtTheEndingTick) {
    song = load_module(changing_module({}));
    ASSERT_EQ(play(), REEL_OK);
    const std::vector<int16_t> straight = render(BLOCK);
    ASSERT_FALSE(silent(straight));
    player = open_player();
    ASSERT_EQ(play(), REEL_OK);
    const reel_end_rule rule{sizeof(reel_end_rule), 0, 735};
    ASSERT_EQ(reel_song_set_end_rule(song.get(), &rule), REEL_OK);
    std::vector<int16_t> output(2 * BLOCK);
    ASSERT_EQ(reel_player_render(player.get(), output.data(), BLOCK), 735);
    EXPECT_TRUE(std::equal(output.begin(), output.begin() + 2 * 735, straight.begin()));
    EXPECT_EQ(reel_player_render(player.get(), output.data(), BLOCK), 0);
    reel_end_state state{};
    ASSERT_EQ(reel_song_get_end_state(song.get(), &state), REEL_OK);
    EXPECT_TRUE(state.ended);
    EXPECT_EQ(state.end_frame, 735);
    EXPECT_EQ(position_of(song.get()).row, 0);
}

// The rule stays with the Song: a start over is a new play, which the rule watches afresh and
// ends at the same tick, heard at once after the end of the one before.
TEST_F(SongControl, AStartOverIsWatchedAfreshByTheSongsRule) {
    song = load_module(changing_module({}));
    const reel_end_rule rule{sizeof(reel_end_rule), 0, 735};
    ASSERT_EQ(reel_song_set_end_rule(song.get(), &rule), REEL_OK);
    std::vector<int16_t> output(2 * BLOCK);
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        ASSERT_EQ(play(), REEL_OK);
        EXPECT_EQ(reel_player_render(player.get(), output.data(), BLOCK), 735);
        EXPECT_FALSE(silent(std::vector<int16_t>(output.begin(), output.begin() + 2 * 735)));
        EXPECT_EQ(reel_player_render(player.get(), output.data(), BLOCK), 0);
        reel_end_state state{};
        ASSERT_EQ(reel_song_get_end_state(song.get(), &state), REEL_OK);
        EXPECT_TRUE(state.ended);
        EXPECT_EQ(state.end_frame, 735);
    }
}

// An end rule is the Song's and may be set before it starts; the calls that move a play need
// one.
TEST_F(SongControl, PauseMoveAndTempoNeedAStartedSong) {
    const reel_end_rule rule{sizeof(reel_end_rule), 1, 0};
    EXPECT_EQ(reel_song_pause(song.get(), true), REEL_ERROR_NOT_STARTED);
    EXPECT_EQ(reel_song_set_position(song.get(), 0, 0), REEL_ERROR_NOT_STARTED);
    EXPECT_EQ(reel_song_set_bpm(song.get(), 125), REEL_ERROR_NOT_STARTED);
    EXPECT_EQ(reel_song_seek(song.get(), 0), REEL_ERROR_NOT_STARTED);
    EXPECT_EQ(reel_song_set_end_rule(song.get(), &rule), REEL_OK);
    EXPECT_EQ(reel_song_pause(nullptr, true), REEL_ERROR_NULL);
    EXPECT_EQ(reel_song_set_position(nullptr, 0, 0), REEL_ERROR_NULL);
    EXPECT_EQ(reel_song_set_bpm(nullptr, 125), REEL_ERROR_NULL);
    EXPECT_EQ(reel_song_set_end_rule(nullptr, &rule), REEL_ERROR_NULL);
    EXPECT_EQ(reel_song_get_position(nullptr, nullptr), REEL_ERROR_NULL);
    EXPECT_EQ(reel_song_get_position(song.get(), nullptr), REEL_ERROR_NULL);
    EXPECT_EQ(reel_song_get_end_state(song.get(), nullptr), REEL_ERROR_NULL);
    reel_end_state state{true, true, true, 5, 5, 5, 5};
    ASSERT_EQ(reel_song_get_end_state(song.get(), &state), REEL_OK);
    EXPECT_FALSE(state.ended) << "no play watched yet";
    EXPECT_EQ(state.frames, 0);
}

TEST_F(SongControl, AnEndRuleTooSmallIsRefused) {
    const reel_end_rule small{sizeof(reel_end_rule) - 1, 1, 0};
    EXPECT_EQ(reel_song_set_end_rule(song.get(), &small), REEL_ERROR_RECORD);
    ASSERT_EQ(play(), REEL_OK);
    EXPECT_EQ(reel_song_set_end_rule(song.get(), &small), REEL_ERROR_RECORD);
    reel_song_length length{};
    EXPECT_EQ(reel_song_measure(song.get(), 44100, 0, &small, &length), REEL_ERROR_RECORD);
}

// Measuring runs a play of its own beside the Song's: a started Song is measured as one in no
// player and plays on where it was.
TEST_F(SongControl, MeasureOfAStartedSongLeavesItPlaying) {
    ASSERT_EQ(play(), REEL_OK);
    render(BLOCK);
    const reel_end_rule once{sizeof(reel_end_rule), 1, 0};
    reel_song_length length{-5, true, -5, -5};
    // Four rows of five ticks of 735 frames, then back to row 0 of order 0: it does not loop.
    ASSERT_EQ(reel_song_measure(song.get(), 44100, 0, &once, &length), REEL_OK);
    EXPECT_EQ(length.frames, 4 * 5 * 735);
    EXPECT_FALSE(length.endless);
    EXPECT_EQ(length.loop_order, -1);
    EXPECT_EQ(reel_song_player(song.get()), player.get());
    render(4 * BLOCK);
    EXPECT_EQ(position_of(song.get()).row, 1);
    ASSERT_EQ(reel_song_stop(song.get()), REEL_OK);
    reel_song_length stopped{};
    ASSERT_EQ(reel_song_measure(song.get(), 44100, 0, &once, &stopped), REEL_OK);
    EXPECT_EQ(stopped.frames, length.frames);
}

TEST_F(SongControl, SetPositionGoesToThatRowAtTheNextTick) {
    XmModule module = three_channel_module();
    module.orders = {0, 1, 2};
    module.patterns = {XmPattern{.rows = 4}, XmPattern{.rows = 4}, XmPattern{.rows = 4}};
    song = load_module(module);
    ASSERT_EQ(play(), REEL_OK);
    EXPECT_EQ(reel_song_set_position(song.get(), 3, 0), REEL_ERROR_RANGE);
    EXPECT_EQ(reel_song_set_position(song.get(), -1, 0), REEL_ERROR_RANGE);
    EXPECT_EQ(reel_song_set_position(song.get(), 1, 4), REEL_ERROR_RANGE);
    EXPECT_EQ(reel_song_set_position(song.get(), 1, -1), REEL_ERROR_RANGE);
    ASSERT_EQ(reel_song_set_position(song.get(), 2, 0), REEL_OK);
    render(1);
    reel_position position = position_of(song.get());
    EXPECT_EQ(position.order, 2);
    EXPECT_EQ(position.pattern, 2);
    EXPECT_EQ(position.row, 0);
    render(3 * BLOCK);  // within row 0: 5 ticks of 735 frames
    ASSERT_EQ(reel_song_set_position(song.get(), 1, 3), REEL_OK);
    render(BLOCK);
    position = position_of(song.get());
    EXPECT_EQ(position.order, 1);
    EXPECT_EQ(position.row, 3);
}

class VoicesOfThePlayer : public ::testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override { ASSERT_NE(player, nullptr); }
    std::vector<int16_t> render(int32_t frames) { return ::render(player.get(), frames); }

    PlayerPtr player = open_player(GetParam());
};

TEST_P(VoicesOfThePlayer, StopLeavesTheSongInNoPlayerWithItsVoicesSilent) {
    SongPtr song = load_module(changing_module({}));
    ASSERT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);
    render(BLOCK);
    ASSERT_EQ(reel_player_voices_playing(player.get()), 1);
    ASSERT_EQ(reel_song_stop(song.get()), REEL_OK);
    EXPECT_EQ(reel_song_player(song.get()), nullptr);
    EXPECT_EQ(records_of(song).playing, 0);
    EXPECT_EQ(records_of(song).channels, nullptr);
    EXPECT_EQ(records_of(song).voices, nullptr);
    EXPECT_EQ(reel_player_voices_playing(player.get()), 0);
    EXPECT_TRUE(silent(render(BLOCK)));
    EXPECT_EQ(reel_song_pause(song.get(), false), REEL_ERROR_NOT_STARTED);
}

// Sixteen rows of five ticks at `bpm`, a looping note sounding from row 0.
XmModule sounding_module(uint16_t bpm) {
    XmModule module = changing_module({});
    module.patterns = {XmPattern{.rows = 16}};
    module.cell(0, 0, 0) = {.note = 49, .instrument = 1};
    module.bpm = bpm;
    return module;
}

// Two Songs in one player both play; each stops and starts over by itself. Rows last 3,675
// frames at BPM 150 and 4,410 at BPM 125; control is heard from the next block of 884 frames.
TEST_P(VoicesOfThePlayer, TwoSongsInOnePlayerPlayAndStopEachByItself) {
    SongPtr first = load_module(sounding_module(150));
    SongPtr second = load_module(sounding_module(125));
    ASSERT_EQ(reel_player_play(player.get(), first.get()), REEL_OK);
    ASSERT_EQ(reel_player_play(player.get(), second.get()), REEL_OK);
    EXPECT_EQ(reel_song_player(first.get()), player.get());
    EXPECT_EQ(reel_song_player(second.get()), player.get());
    render(5 * BLOCK);  // 4,420 frames: row 1 of the first (3,675), row 1 of the second (4,410)
    EXPECT_EQ(position_of(first.get()).row, 1);
    EXPECT_EQ(position_of(second.get()).row, 1);
    EXPECT_EQ(position_of(second.get()).bpm, 125);

    ASSERT_EQ(reel_song_stop(first.get()), REEL_OK);
    EXPECT_EQ(reel_song_player(first.get()), nullptr);
    EXPECT_EQ(reel_song_player(second.get()), player.get());
    // On shared voices the stop silences voices 0 to 2, where the second's note sounds too.
    EXPECT_EQ(silent(render(5 * BLOCK)), GetParam() == REEL_PLAYER_SHARED_VOICES);
    EXPECT_EQ(position_of(first.get()).row, 1) << "the first stays where it stopped";
    EXPECT_EQ(position_of(second.get()).row, 2);  // 8,840 frames: row 2 starts at 8,820

    // Starting the first again restarts it alone; starting the second over restarts only it.
    ASSERT_EQ(reel_player_play(player.get(), first.get()), REEL_OK);
    render(BLOCK);
    EXPECT_EQ(position_of(first.get()).row, 0);
    EXPECT_EQ(position_of(second.get()).row, 2);
    render(4 * BLOCK);  // 13,260 frames: the first's row 1 at 12,515, the second's row 3 at 13,230
    EXPECT_EQ(position_of(first.get()).row, 1);
    EXPECT_EQ(position_of(second.get()).row, 3);
    ASSERT_EQ(reel_player_play(player.get(), second.get()), REEL_OK);
    render(1);
    EXPECT_EQ(position_of(second.get()).row, 0);
    EXPECT_EQ(position_of(first.get()).row, 1) << "the first goes on";
}

TEST_P(VoicesOfThePlayer, FreeOfAStartedSongLeavesTheOtherPlaying) {
    SongPtr first = load_module(changing_module({}));
    SongPtr second = load_module(changing_module({}));
    ASSERT_EQ(reel_player_play(player.get(), first.get()), REEL_OK);
    ASSERT_EQ(reel_player_play(player.get(), second.get()), REEL_OK);
    render(BLOCK);
    reel_song_free(first.release());
    const reel_position before = position_of(second.get());
    EXPECT_FALSE(silent(render(4 * BLOCK)));
    EXPECT_GT(position_of(second.get()).row, before.row);
    reel_song_free(second.release());
    EXPECT_EQ(reel_player_voices_playing(player.get()), 0);
    EXPECT_TRUE(silent(render(BLOCK)));
}

// Closing a player stops its Songs, which stay loaded and start in another player.
TEST_P(VoicesOfThePlayer, CloseStopsItsSongsWhichStartElsewhere) {
    SongPtr song = load_module(changing_module({}));
    ASSERT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);
    PlayerPtr other = open_player(GetParam());
    EXPECT_EQ(reel_player_play(other.get(), song.get()), REEL_ERROR_OTHER_PLAYER);
    player.reset();
    EXPECT_EQ(reel_song_player(song.get()), nullptr);
    ASSERT_EQ(reel_player_play(other.get(), song.get()), REEL_OK);
    EXPECT_FALSE(silent(::render(other.get(), BLOCK)));
}

INSTANTIATE_TEST_SUITE_P(SongControl, VoicesOfThePlayer, ::testing::Values(0u, uint32_t(REEL_PLAYER_SHARED_VOICES)),
                         [](const auto& info) { return info.param ? "shared" : "own"; });

TEST_F(SongControl, StopOfASongNeverStartedChangesNothing) {
    ASSERT_EQ(reel_song_stop(song.get()), REEL_OK);
    EXPECT_EQ(reel_song_player(song.get()), nullptr);
    EXPECT_EQ(records_of(song).playing, 0);
    EXPECT_EQ(records_of(song).channels, nullptr);
    EXPECT_EQ(records_of(song).bpm, 0) << "not started by it";
}

TEST_F(SongControl, NullSongAndPlayer) {
    EXPECT_EQ(reel_player_play(player.get(), nullptr), REEL_ERROR_NULL);
    EXPECT_EQ(reel_player_play(nullptr, song.get()), REEL_ERROR_NULL);
    EXPECT_EQ(reel_song_stop(nullptr), REEL_ERROR_NULL);
    EXPECT_EQ(reel_song_player(nullptr), nullptr);
    reel_song_free(nullptr);
    EXPECT_EQ(reel_song_player(song.get()), nullptr);
}

TEST_F(SongControl, ChangesWaitWhileTheMixingHoldsABlock) {
    std::atomic<bool> started{false};
    std::atomic<bool> done{false};
    std::thread control;
    {
        const auto hold = reel::hold_player(reel::player_of(player.get()));
        control = std::thread([&] {
            started = true;
            reel_player_play(player.get(), song.get());
            done = true;
        });
        while (!started) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(done);
        EXPECT_EQ(reel_song_player(song.get()), nullptr);
    }
    control.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(reel_song_player(song.get()), player.get());
}

// Calls on one player and its Songs from several threads at once: one renders, one controls the
// first Song and reads the player, one starts and stops the second. Each call gives what it
// promises whatever the others do; in the thread sanitizer build, a call that touched the player
// outside its hold while a block was mixed would be reported.
TEST_F(SongControl, CallsFromSeveralThreadsAreTakenOneAtATime) {
    song = load_module(sounding_module(150));
    SongPtr second = load_module(sounding_module(125));
    ASSERT_EQ(play(), REEL_OK);
    constexpr int CONTROLS = 500;
    std::atomic<int> controllers_left{2};
    std::atomic<int> wrong{0};
    // Renders for as long as the others call, so that their calls meet its blocks.
    std::thread renderer([&] {
        std::vector<int16_t> frames(2 * 301);
        for (int call = 0; call < 100 || controllers_left > 0; ++call) {
            wrong += reel_player_render(player.get(), frames.data(), 301) != 301;
        }
    });
    std::thread controller([&] {
        for (int k = 0; k < CONTROLS; ++k) {
            wrong += reel_song_pause(song.get(), k % 3 == 0) != REEL_OK;
            wrong += reel_song_set_bpm(song.get(), 100 + k % 100) != REEL_OK;
            wrong += reel_song_set_position(song.get(), 0, 0) != REEL_OK;
            const reel_position position = position_of(song.get());
            wrong += position.order != 0 || position.row < 0 || position.row >= 16;
            wrong += reel_player_voices_playing(player.get()) < 0;
        }
        --controllers_left;
    });
    std::thread starter([&] {
        for (int k = 0; k < CONTROLS; ++k) {
            const reel_error error =
                k % 2 == 0 ? reel_player_play(player.get(), second.get()) : reel_song_stop(second.get());
            wrong += error != REEL_OK;
            reel_end_state state;
            wrong += reel_song_get_end_state(second.get(), &state) != REEL_OK;
        }
        --controllers_left;
    });
    renderer.join();
    controller.join();
    starter.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(reel_song_player(song.get()), player.get());
}

TEST_F(SongControl, PlayRefusesAPlayerWithoutOutput) {
    ASSERT_EQ(reel_player_reopen(player.get(), nullptr), REEL_OK);
    EXPECT_EQ(play(), REEL_ERROR_NO_OUTPUT);
    EXPECT_EQ(reel_song_player(song.get()), nullptr);
    EXPECT_EQ(records_of(song).channels, nullptr);
}

void* failing_open(void*, const char*) { return nullptr; }

TEST(SongLoad, StreamThatCannotBeOpened) {
    use_memory_stream({});
    reel_stream stream = memory_stream();
    stream.open = failing_open;
    reel_load_report report{};
    EXPECT_EQ(reel_song_load(&stream, "gone.xm", &report), nullptr);
    EXPECT_EQ(report.error, REEL_LOAD_CANNOT_OPEN);
    EXPECT_STRNE(report.reason, "");
}

TEST(SongLoad, NotAModuleClosesTheStream) {
    EXPECT_FALSE(load_song_from_memory({'M', 'T', 'h', 'd', 0, 0, 0, 6}));
    EXPECT_EQ(memory_stream_open_count(), 1);
    EXPECT_EQ(memory_stream_close_count(), 1);
}

}  // namespace
