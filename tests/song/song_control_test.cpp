#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "replay/music_channel.h"
#include <reel/records.h>
#include "sound/sound_system.h"
#include "sound/stream.h"
#include "sound/voice.h"
#include "tests/support/memory_stream.h"
#include "song/song_state.h"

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
        song_set_bpm(&song, c.bpm);
        EXPECT_EQ(song.bpm, c.bpm);
        EXPECT_EQ(song.samples_per_tick, c.frames) << c.bpm;
        EXPECT_EQ(song.tick_samples_left, 17);
    }
    for (int32_t rate : {8000, 22050, 44100, 48000, 96000}) {
        mixing_rate = rate;
        for (int32_t bpm = 1; bpm <= 255; ++bpm) {
            song_set_bpm(&song, bpm);
            ASSERT_EQ(song.samples_per_tick, rate * 5 / (2 * bpm)) << rate << " " << bpm;
        }
    }
}

// A tick of no frames would have the mixing thread call the tick handler without end.
TEST(SongSetBpm, ATickLastsAtLeastOneFrame) {
    Song song{};
    mixing_rate = 8000;
    song_set_bpm(&song, 32767);  // the largest BPM a module can state
    EXPECT_EQ(song.samples_per_tick, 1);
    mixing_rate = 44100;
    song_set_bpm(&song, 32767);
    EXPECT_EQ(song.samples_per_tick, 3);
}

TEST_F(SongControl, PlayStartsFromTheBeginning) {
    ASSERT_TRUE(song);
    song->global_volume_slide = 0x21;
    ASSERT_TRUE(song_play(song.get()));
    EXPECT_EQ(listed(song.get()), 1);
    EXPECT_EQ(song->playing, 1);
    EXPECT_EQ(song->global_volume, 64);
    EXPECT_EQ(song->global_volume_slide, 0x21);
    EXPECT_EQ(song->speed, 5);
    EXPECT_EQ(song->bpm, 150);
    EXPECT_EQ(song->samples_per_tick, 735);
    EXPECT_EQ(song->tick_samples_left, 0);
    EXPECT_EQ(song->next_row, -1);
    EXPECT_EQ(song->next_order, -1);
    ASSERT_NE(song->channels, nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(song->channels[i].voice, &voice_pool[i]);
        EXPECT_EQ(song->channels[i].voice_index, i);
    }
}

TEST_F(SongControl, PlayingAgainRestartsWithNewChannels) {
    ASSERT_TRUE(song_play(song.get()));
    song->row = 3;
    song->order = 1;
    song->tick = 2;
    song->pattern_delay = 4;
    song->global_volume = 10;
    song->tick_samples_left = 100;
    song->channels[1].volume = 50;
    ASSERT_GE(voice_start(1, song->instruments[0].samples[0]), 0);
    ASSERT_TRUE(song_play(song.get()));
    EXPECT_EQ(listed(song.get()), 1);
    EXPECT_EQ(song->row, 0);
    EXPECT_EQ(song->order, 0);
    EXPECT_EQ(song->tick, 0);
    EXPECT_EQ(song->pattern_delay, 0);
    EXPECT_EQ(song->global_volume, 64);
    EXPECT_EQ(song->tick_samples_left, 0);
    EXPECT_EQ(song->channels[1].volume, 0);
    EXPECT_EQ(voice_pool[1].sample, nullptr);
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

void* failing_open(const char*) {
    return nullptr;
}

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
