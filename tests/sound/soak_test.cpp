// The real mixing thread fills blocks continuously (a helper thread plays the test device on)
// while the main thread loads, plays, stops and frees songs, and now and then reopens the player.
// Run under ThreadSanitizer for races and AddressSanitizer for use after free; the test itself
// checks, each time the thread looks at the device before a block (under the player's hold), and
// after every change of the main thread, that no Voice plays a Sample of a freed Song. In a player
// with shared voices and in one whose Songs have their own.
//
// THREAD_SOAK_ROUNDS sets the number of rounds for each kind of player (default 4000).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "player/player.h"
#include "sound/voice.h"
#include "tests/sound/player_fixture.h"
#include "tests/support/memory_stream.h"

namespace {

using namespace reel;

// Every Sample of every live Song: the main thread changes it with the player's hold held, the
// mixing thread reads it inside a block.
std::set<const Sample*> live_samples;
std::atomic<int> blocks_checked{0};
std::atomic<int> blocks_with_voices{0};
std::atomic<int> voices_on_freed_samples{0};

void add_samples(const Song& song, bool live) {
    for (int i = 0; i < song.instrument_count; ++i) {
        const Instrument& instrument = song.instruments[i];
        for (int j = 0; j < instrument.sample_count; ++j) {
            if (live) {
                live_samples.insert(instrument.samples[j]);
            } else {
                live_samples.erase(instrument.samples[j]);
            }
        }
    }
}

// Calls `visit` with every Voice of the player: its shared pool, or each started Song's own.
template <typename Visit>
void each_voice(const Player& player, Visit visit) {
    if (player.shared_voices) {
        for (int32_t i = 0; i < SHARED_VOICE_COUNT; ++i) visit(player.voices[i], i);
        return;
    }
    for (const ListHead* node = player.songs.next; node != &player.songs; node = node->next) {
        const Song& song = *static_cast<const Song*>(node);
        for (int32_t i = 0; i < song.channel_count; ++i) visit(song.voices[i], i);
    }
}

bool plays_freed_sample(const Voice& voice) {
    return voice.sample != nullptr && voice.sample != &silent_sample && live_samples.count(voice.sample) == 0;
}

// On the mixing thread, under the hold, before it fills a block.
void check_voices(const Player& player) {
    ++blocks_checked;
    bool any = false;
    each_voice(player, [&](const Voice& voice, int32_t) {
        any = any || (voice.sample != nullptr && voice.sample != &silent_sample);
        voices_on_freed_samples += plays_freed_sample(voice);
    });
    blocks_with_voices += any;
}

int soak_rounds() {
    const char* rounds = std::getenv("THREAD_SOAK_ROUNDS");
    return rounds != nullptr ? std::max(1, std::atoi(rounds)) : 4000;
}

class SoakTest : public ::testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override {
        modules = {write_xm(busy_module(2, 125, 1)), write_xm(busy_module(8, 90, 2)), write_xm(busy_module(32, 200, 3)),
                   write_xm(busy_module(12, 33, 4))};
        live_samples.clear();
        blocks_checked = blocks_with_voices = voices_on_freed_samples = 0;
        // Set before the thread starts; the player reads the position off its mixing thread only
        // to wait for it, which this test does not.
        device.on_position = [this] {
            if (const Player* mixing = checked.load()) check_voices(*mixing);
        };
        player = open_threaded_player(device, 44100, GetParam());
        ASSERT_TRUE(player);
        checked = player_of(player.get());
    }

    void TearDown() override { player.reset(); }

    std::vector<std::vector<uint8_t>> modules;
    TestDevice device;
    std::atomic<const Player*> checked{nullptr};
    PlayerPtr player;
};

TEST_P(SoakTest, SongControlAgainstTheMixingThreadNeverLeavesAVoiceOnFreedData) {
    // The device: one block on every 2 ms, the thread's own pace, so that a block is always due
    // or about to be.
    const uint64_t block_bytes = uint64_t(reel_block_frames(44100)) * 4;
    std::jthread playing([this, block_bytes](std::stop_token stop) {
        while (!stop.stop_requested()) {
            device.played += block_bytes;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    Player& mixing = *player_of(player.get());

    constexpr int SLOTS = 3;
    reel_song* slots[SLOTS] = {};
    std::mt19937 random(20240601);
    const int rounds = soak_rounds();
    int plays = 0;
    int frees = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round) {
        reel_song*& song = slots[random() % SLOTS];
        const unsigned action = random() % 8;
        if (song == nullptr) {
            const std::vector<uint8_t>& module = modules[random() % modules.size()];
            song = reel_song_load_from_memory(module.data(), module.size(), nullptr);
            ASSERT_NE(song, nullptr);
            const auto hold = hold_player(&mixing);
            add_samples(*song_of(song), true);
        } else if (action < 4) {
            ASSERT_EQ(reel_player_play(player.get(), song), REEL_OK);
            ++plays;
        } else if (action < 6) {
            ASSERT_EQ(reel_song_stop(song), REEL_OK);
        } else {
            const auto hold = hold_player(&mixing);
            add_samples(*song_of(song), false);
            reel_song_free(song);
            song = nullptr;
            ++frees;
        }
        // Straight after each change, and with the thread held off, no Voice may still point at
        // a Sample that is gone.
        {
            const auto hold = hold_player(&mixing);
            each_voice(mixing, [&](const Voice& voice, int32_t i) {
                ASSERT_FALSE(plays_freed_sample(voice)) << "voice " << i << " after round " << round;
            });
        }
        // Now and then let the thread mix a block or two with the Songs as they stand.
        if (round % 20 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(6));
        // A reopen silences and rebinds the started Songs while they play.
        if (round % 1000 == 999) {
            const reel_output_device record = device.device();
            reel_player_options options = reel_player_default_options(44100);
            options.device = &record;
            options.flags = GetParam();
            ASSERT_EQ(reel_player_reopen(player.get(), &options), REEL_OK);
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (reel_song*& song : slots) {
        const auto hold = hold_player(&mixing);
        if (song != nullptr) add_samples(*song_of(song), false);
        reel_song_free(song);
        song = nullptr;
    }
    playing.request_stop();
    playing.join();

    EXPECT_EQ(voices_on_freed_samples, 0);
    EXPECT_GT(plays, rounds / 10);
    EXPECT_GT(frees, rounds / 20);
    // The thread really mixed the Songs while they changed under it.
    EXPECT_GT(blocks_with_voices, rounds / 100);
    std::printf("%d rounds in %.2f s: %d plays, %d frees, %d blocks checked, %d with Voices playing\n", rounds, seconds,
                plays, frees, blocks_checked.load(), blocks_with_voices.load());
}

INSTANTIATE_TEST_SUITE_P(EveryKindOfPlayer, SoakTest, ::testing::Values(0u, uint32_t(REEL_PLAYER_SHARED_VOICES)),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return std::string(info.param ? "SharedVoices" : "OwnVoices");
                         });

}  // namespace
