#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include <reel/records.h>
#include "replay/music_channel.h"
#include "song/song_state.h"
#include "sound/sound_system.h"
#include "sound/stream.h"
#include "sound/voice.h"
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

class SongControl : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(snd_open_pull(44100)); }
    void TearDown() override {
        song.reset();
        snd_close();
        snd_set_stream_callbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    int listed(const Song* wanted) {
        int count = 0;
        for (ListHead* node = playing_songs.next; node != &playing_songs; node = node->next) {
            count += node == wanted;
        }
        return count;
    }
    SongPtr song = load_module(three_channel_module());
};

TEST(SongSetBpm, FramesPerTick) {
    struct Case {
        int32_t bpm;
        int32_t frames;
    };
    mixing_rate = 44100;
    Song song{};
    for (Case c : {Case{125, 882}, Case{150, 735}, Case{32, 3445}, Case{255, 432}, Case{1, 110250}}) {
        song.tick_samples_left = 17;
        ASSERT_TRUE(song_set_bpm(&song, c.bpm));
        EXPECT_EQ(song.bpm, c.bpm);
        EXPECT_EQ(song.samples_per_tick, c.frames) << c.bpm;
        EXPECT_EQ(song.tick_samples_left, 17);
    }
    for (int32_t rate : {8000, 22050, 44100, 48000, 96000}) {
        mixing_rate = rate;
        for (int32_t bpm = 1; bpm <= 255; ++bpm) {
            ASSERT_TRUE(song_set_bpm(&song, bpm));
            ASSERT_EQ(song.samples_per_tick, rate * 5 / (2 * bpm)) << rate << " " << bpm;
        }
    }
}

// The shortest tick a caller can ask for, BPM 255 at the lowest rate, still lasts many frames: a
// tick of none would have the mixing thread call the tick handler without end.
TEST(SongSetBpm, TheShortestTickLastsManyFrames) {
    Song song{};
    mixing_rate = SND_MIN_RATE;
    ASSERT_TRUE(song_set_bpm(&song, SONG_MAX_BPM));
    EXPECT_EQ(song.samples_per_tick, 78);
}

// The Sound system's block at 44,100 Hz: song control is heard from the next one.
const int32_t BLOCK = snd_block_frames(44100);

// Frames of the started Songs as the pull call gives them.
std::vector<int16_t> render(int32_t frames) {
    std::vector<int16_t> output(2 * size_t(frames));
    EXPECT_EQ(snd_render(output.data(), frames), frames);
    return output;
}

// Speed 5 at BPM 150 makes rows of 5 ticks of 735 frames: row 1 starts at frame 3,675, in the
// fifth mixing block (3,536 to 4,420 at 884 frames a block).
TEST_F(SongControl, PlayStartsAtTheFirstRowWithTheModulesTempo) {
    ASSERT_TRUE(song_play(song.get()));
    EXPECT_EQ(listed(song.get()), 1);
    SongPosition position{};
    render(4 * BLOCK);
    ASSERT_TRUE(song_get_position(song.get(), &position));
    EXPECT_EQ(position.row, 0);
    EXPECT_EQ(position.speed, 5);
    EXPECT_EQ(position.bpm, 150);
    render(1);
    ASSERT_TRUE(song_get_position(song.get(), &position));
    EXPECT_EQ(position.row, 1);
}

// Blocks rendered until the Song shows row `row`; `limit` when it does not get there in as many.
int32_t blocks_until_row(const Song* song, int32_t row, int32_t limit) {
    SongPosition position{};
    for (int32_t blocks = 0; blocks < limit; ++blocks) {
        render(BLOCK);
        song_get_position(song, &position);
        if (position.row == row) return blocks + 1;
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
        ASSERT_TRUE(song_play(song.get()));
        EXPECT_EQ(song_set_bpm(song.get(), c.bpm), c.taken);
        SongPosition position{};
        ASSERT_TRUE(song_get_position(song.get(), &position));
        const int32_t bpm = c.taken ? c.bpm : 150;
        EXPECT_EQ(position.bpm, bpm);
        // Speed 5: row 1 starts after five ticks of 2.5 / bpm seconds, in the block holding that frame.
        const int32_t row_1_frame = 5 * (44100 * 5 / (2 * bpm));
        EXPECT_EQ(blocks_until_row(song.get(), 1, 1000), row_1_frame / BLOCK + 1);
        // Back at the module's tempo once the tick under way ends: row 2 comes within that tick
        // and five of 735 frames.
        ASSERT_TRUE(song_set_bpm(song.get(), 150));
        const int32_t most_frames = 44100 * 5 / (2 * bpm) + 5 * 735;
        EXPECT_LE(blocks_until_row(song.get(), 2, 1000), most_frames / BLOCK + 2);
        ASSERT_TRUE(song_get_position(song.get(), &position));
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
    for (int play = 0; play < 2; ++play) {
        ASSERT_TRUE(song_play(song.get()));
        EXPECT_EQ(listed(song.get()), 1);
        plays.emplace_back();
        for (int block = 0; block < 9; ++block) {
            const std::vector<int16_t> frames = render(BLOCK);
            plays.back().insert(plays.back().end(), frames.begin(), frames.end());
            SongPosition position{};
            song_get_position(song.get(), &position);
            positions[play].insert(positions[play].end(), {position.order, position.row, position.speed, position.bpm});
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
    for (int play = 0; play < 2; ++play) {
        ASSERT_TRUE(song_play(song.get()));
        plays.push_back(render(9 * BLOCK));
    }
    // The second time, row 0's H00 slides by the 08 that row 3 left: on its four later ticks,
    // from 64 down to 32.
    EXPECT_NEAR(double(level(plays[1])) / double(level(plays[0])), 0.5, 0.1);
}

TEST_F(SongControl, PauseHoldsThePlaceInSilenceAndResumeGoesOn) {
    song = load_module(changing_module({}));
    const std::vector<int16_t> straight = [&] {
        EXPECT_TRUE(song_play(song.get()));
        return render(9 * BLOCK);
    }();
    ASSERT_TRUE(song_play(song.get()));
    std::vector<int16_t> paused = render(4 * BLOCK);
    SongPosition before{};
    song_get_position(song.get(), &before);
    ASSERT_TRUE(song_pause(song.get(), true));
    EXPECT_EQ(snd_voices_playing(), 1) << "a paused voice keeps its sample";
    const std::vector<int16_t> silence = render(3 * BLOCK);
    EXPECT_TRUE(std::all_of(silence.begin(), silence.end(), [](int16_t v) { return v == 0; }));
    SongPosition during{};
    song_get_position(song.get(), &during);
    EXPECT_EQ(during.row, before.row);
    ASSERT_TRUE(song_pause(song.get(), false));
    const std::vector<int16_t> rest = render(5 * BLOCK);
    paused.insert(paused.end(), rest.begin(), rest.end());
    // Ramps aside (each start begins from the gains the last one left), the same music resumes.
    EXPECT_NEAR(double(level(paused)) / double(level(straight)), 1.0, 0.1);
    SongPosition after{};
    song_get_position(song.get(), &after);
    EXPECT_EQ(after.row, 3);
}

// A tick handler in front of the engine's that holds the Song at its second tick.
TickHandler engine_tick = nullptr;
int ticks_seen = 0;
void pause_at_second_tick(Song* song) {
    engine_tick(song);
    if (++ticks_seen == 2) song_pause(song, true);
}

TEST_F(SongControl, PauseFromInsideATickHoldsFromTheNextBlock) {
    song = load_module(changing_module({}));
    ASSERT_TRUE(song_play(song.get()));
    const std::vector<int16_t> straight = render(884);
    // A fresh pool, so that the second start's ramps begin as the first's did.
    song_stop(song.get());
    ASSERT_TRUE(snd_open_pull(44100));
    ASSERT_TRUE(song_play(song.get()));
    engine_tick = song->tick_handler;
    ticks_seen = 0;
    song->tick_handler = pause_at_second_tick;
    // Ticks of 735 frames: the second starts inside the first block, which still plays whole.
    EXPECT_EQ(render(884), straight);
    const std::vector<int16_t> held = render(2 * 884);
    EXPECT_TRUE(std::all_of(held.begin(), held.end(), [](int16_t v) { return v == 0; }));
    EXPECT_EQ(ticks_seen, 2);
    song->tick_handler = engine_tick;
}

TEST_F(SongControl, PauseAndOrderNeedAStartedSong) {
    EXPECT_FALSE(song_pause(song.get(), true));
    EXPECT_FALSE(song_set_order(song.get(), 0));
    EXPECT_FALSE(song_pause(nullptr, true));
    EXPECT_FALSE(song_set_order(nullptr, 0));
}

TEST_F(SongControl, SetOrderGoesToTheFirstRowOfThatOrderAtTheNextTick) {
    XmModule module = three_channel_module();
    module.orders = {0, 1, 2};
    module.patterns = {XmPattern{.rows = 4}, XmPattern{.rows = 4}, XmPattern{.rows = 4}};
    song = load_module(module);
    ASSERT_TRUE(song_play(song.get()));
    EXPECT_FALSE(song_set_order(song.get(), 3));
    EXPECT_FALSE(song_set_order(song.get(), -1));
    ASSERT_TRUE(song_set_order(song.get(), 2));
    render(1);
    SongPosition position{};
    song_get_position(song.get(), &position);
    EXPECT_EQ(position.order, 2);
    EXPECT_EQ(position.pattern, 2);
    EXPECT_EQ(position.row, 0);
    render(3 * BLOCK);  // within row 0: 5 ticks of 735 frames
    ASSERT_TRUE(song_set_order(song.get(), 1));
    render(BLOCK);
    song_get_position(song.get(), &position);
    EXPECT_EQ(position.order, 1);
    EXPECT_EQ(position.row, 0);
}

TEST_F(SongControl, StopUnlistsAndStopsTheVoices) {
    ASSERT_TRUE(song_play(song.get()));
    ASSERT_GE(voice_start(2, song->instruments[0].samples[0]), 0);
    ASSERT_TRUE(song_stop(song.get()));
    EXPECT_EQ(listed(song.get()), 0);
    EXPECT_EQ(song->next, song.get());
    EXPECT_EQ(song->playing, 0);
    EXPECT_EQ(song->channels, nullptr);
    EXPECT_EQ(voice_pool[2].sample, nullptr);
}

TEST_F(SongControl, StopOfASongNeverStartedChangesNothing) {
    ASSERT_TRUE(song_stop(song.get()));
    EXPECT_EQ(song->next, song.get());
    EXPECT_EQ(song->prev, song.get());
    EXPECT_EQ(song->playing, 0);
    EXPECT_EQ(song->channels, nullptr);
}

TEST_F(SongControl, TwoStartedSongsAreListedInOrder) {
    SongPtr second = load_module(three_channel_module());
    ASSERT_TRUE(song_play(song.get()));
    ASSERT_TRUE(song_play(second.get()));
    EXPECT_EQ(playing_songs.next, song.get());
    EXPECT_EQ(song->next, second.get());
    EXPECT_EQ(second->next, &playing_songs);
    EXPECT_TRUE(song_free(second.release()));
    EXPECT_EQ(song->next, &playing_songs);
}

TEST_F(SongControl, FreeOfAStartedSongUnlistsIt) {
    ASSERT_TRUE(song_play(song.get()));
    EXPECT_TRUE(song_free(song.release()));
    EXPECT_EQ(playing_songs.next, &playing_songs);
}

TEST_F(SongControl, NullSong) {
    EXPECT_FALSE(song_play(nullptr));
    EXPECT_FALSE(song_stop(nullptr));
    EXPECT_FALSE(song_free(nullptr));
    sample_free(nullptr);
}

TEST_F(SongControl, ChangesWaitWhileTheMixingThreadHoldsABlock) {
    std::atomic<bool> started{false};
    std::atomic<bool> done{false};
    std::thread control;
    {
        auto hold = snd_hold_mixing();
        control = std::thread([&] {
            started = true;
            song_play(song.get());
            done = true;
        });
        while (!started) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(done);
        EXPECT_EQ(song->playing, 0);
    }
    control.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(song->playing, 1);
}

TEST(SongPlay, RefusesWithoutTheSoundSystem) {
    snd_close();
    SongPtr song = load_module(XmModule{});
    ASSERT_TRUE(song);
    EXPECT_FALSE(song_play(song.get()));
    EXPECT_EQ(song->next, song.get());
}

void* failing_open(const char*) { return nullptr; }

TEST(SongLoad, StreamThatCannotBeOpened) {
    use_memory_stream({});
    stream_callbacks.open = failing_open;
    EXPECT_EQ(song_load("gone.xm", nullptr), nullptr);
    snd_set_stream_callbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(song_load("gone.xm", nullptr), nullptr);
}

TEST(SongLoad, NotAModuleClosesTheStream) {
    EXPECT_FALSE(load_song_from_memory({'M', 'T', 'h', 'd', 0, 0, 0, 6}));
    EXPECT_EQ(memory_stream_open_count(), 1);
    EXPECT_EQ(memory_stream_close_count(), 1);
}

}  // namespace
