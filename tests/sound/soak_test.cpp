// The real mixing thread fills blocks continuously (a helper thread plays the headless device on)
// while the main thread loads, plays, stops and frees songs, and now and then restarts the Sound
// system. Run under ThreadSanitizer for races and AddressSanitizer for use after free; the test
// itself checks, about once per block before the block's Voices are mixed and after every change
// of the main thread, that no Voice plays a Sample of a freed Song.
//
// THREAD_SOAK_ROUNDS sets the number of rounds (default 4000).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "app/output_device.h"
#include "platform/backend.h"
#include "platform/headless.h"
#include "song/song_state.h"
#include "sound/sound_system.h"
#include "sound/voice.h"
#include "tests/support/memory_stream.h"
#include "tools/xm_writer/xm_writer.h"

namespace {

// A tone of `length` frames for the fixture instruments.
std::vector<int16_t> tone(size_t length, int period, int16_t amplitude) {
    std::vector<int16_t> pcm(length);
    for (size_t i = 0; i < length; ++i) pcm[i] = int16_t((int(i % period) * 2 - period) * amplitude / period);
    return pcm;
}

// Songs that keep every Voice path busy: loops of each kind and one-shot samples, notes on every
// row, key-offs and cuts, sample offsets, portamento and vibrato, envelopes and fadeout, tempo
// changes on the mixing thread (a BPM effect), pattern breaks and jumps.
XmModule soak_module(uint16_t channels, uint16_t bpm, uint8_t seed) {
    XmModule module;
    module.channels = channels;
    module.bpm = bpm;
    module.speed = 2;
    module.orders = {0, 1, 0};
    module.patterns.push_back(XmPattern{.rows = 16});
    module.patterns.push_back(XmPattern{.rows = 8});
    const XmLoop loops[] = {XmLoop::forward, XmLoop::pingpong, XmLoop::none};
    for (int i = 0; i < 3; ++i) {
        XmInstrument& instrument = module.instruments.emplace_back();
        XmSample sample{.pcm = tone(600 + 300 * i, 20 + 7 * i + seed, 8000),
                        .sixteen_bit = true,
                        .loop = loops[i],
                        .loop_start = 100,
                        .loop_length = loops[i] == XmLoop::none ? 0u : 400u};
        instrument.samples.push_back(sample);
        if (i == 1) {
            instrument.volume_envelope.points = {{0, 64}, {4, 20}, {8, 48}};
            instrument.volume_envelope.flags = XM_ENVELOPE_ON | XM_ENVELOPE_LOOP;
            instrument.volume_envelope.loop_end = 2;
            instrument.fadeout = 4000;
        }
    }
    const XmCell effects[] = {
        {.effect = 0x9, .param = 0x02},                  // sample offset
        {.effect = 0x4, .param = 0x46},                  // vibrato
        {.effect = 0x1, .param = 0x10},                  // portamento up
        {.effect = 0xE, .param = 0xC1},                  // note cut
        {.note = 97},                                    // key off
        {.effect = 0xF, .param = uint8_t(0x40 + seed)},  // BPM
        {.effect = 0xA, .param = 0x0F},                  // volume slide
    };
    for (int pattern = 0; pattern < 2; ++pattern) {
        for (int row = 0; row < module.patterns[pattern].rows; ++row) {
            for (int channel = 0; channel < channels; ++channel) {
                XmCell& cell = module.cell(pattern, row, channel);
                const XmCell& effect = effects[(row + channel + seed) % 7];
                cell = effect;
                if (effect.note == 0) {
                    cell.note = uint8_t(37 + (row * 5 + channel * 3 + seed) % 36);
                    cell.instrument = uint8_t(1 + (row + channel) % 3);
                }
            }
        }
    }
    module.cell(1, 7, 0).effect = 0xB;                                  // jump back to the first order
    module.cell(0, 15, channels - 1) = {.effect = 0xD, .param = 0x04};  // break into row 4
    return module;
}

// Every Sample of every live Song: the main thread changes it with the mixing hold held, the
// mixing thread reads it inside a block.
std::set<const Sample*> live_samples;
std::atomic<int> blocks_checked{0};
std::atomic<int> blocks_with_voices{0};
std::atomic<int> voices_on_freed_samples{0};

void add_samples(const Song* song, bool live) {
    for (int i = 0; i < song->instrument_count; ++i) {
        const Instrument& instrument = song->instruments[i];
        for (int j = 0; j < instrument.sample_count; ++j) {
            if (live) {
                live_samples.insert(instrument.samples[j]);
            } else {
                live_samples.erase(instrument.samples[j]);
            }
        }
    }
}

// The tick handler of a watcher listed before every Song, at 125 BPM about one tick per block:
// it runs before any Voice is mixed for the frames of its tick.
void check_voices(Song*) {
    ++blocks_checked;
    bool any = false;
    for (int i = 0; i < VOICE_COUNT; ++i) {
        const Sample* sample = voice_pool[i].sample;
        if (sample == nullptr || sample == &silent_sample) continue;
        any = true;
        if (live_samples.count(sample) == 0) ++voices_on_freed_samples;
    }
    if (any) ++blocks_with_voices;
}

int soak_rounds() {
    const char* rounds = std::getenv("THREAD_SOAK_ROUNDS");
    return rounds != nullptr ? std::max(1, std::atoi(rounds)) : 4000;
}

class SoakTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::use_backend(platform::Backend::headless);
        platform::headless_reset();
        modules = {write_xm(soak_module(2, 125, 1)), write_xm(soak_module(8, 90, 2)), write_xm(soak_module(32, 200, 3)),
                   write_xm(soak_module(12, 33, 4))};
        use_memory_stream({});
        snd_set_output_device(intro_output_device());
        ASSERT_TRUE(snd_init(44100, 0));
        watcher.next = watcher.prev = &watcher;
        watcher.tick_handler = check_voices;
        watcher.playing = 1;
        song_set_bpm(&watcher, 125);
        const auto hold = snd_hold_mixing();
        list_insert_before(&watcher, &playing_songs);
    }

    void TearDown() override {
        {
            const auto hold = snd_hold_mixing();
            list_remove(&watcher);
        }
        snd_close();
        platform::headless_reset();
    }

    std::vector<std::vector<uint8_t>> modules;
    Song watcher{};
};

TEST_F(SoakTest, SongControlAgainstTheMixingThreadNeverLeavesAVoiceOnFreedData) {
    // The device: one block on every 2 ms, the thread's own pace, so that a block is always due
    // or about to be.
    const uint64_t block_bytes = uint64_t(block_frames) * 4;
    std::jthread device([block_bytes](std::stop_token stop) {
        while (!stop.stop_requested()) {
            platform::headless_audio_advance(block_bytes);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });

    constexpr int SLOTS = 3;
    Song* slots[SLOTS] = {};
    std::mt19937 random(20240601);
    const int rounds = soak_rounds();
    int plays = 0;
    int frees = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round) {
        Song*& song = slots[random() % SLOTS];
        const unsigned action = random() % 8;
        if (song == nullptr) {
            use_memory_stream(modules[random() % modules.size()]);
            song = song_load("soak.xm", nullptr);
            ASSERT_NE(song, nullptr);
            const auto hold = snd_hold_mixing();
            add_samples(song, true);
        } else if (action < 4) {
            ASSERT_TRUE(song_play(song));
            ++plays;
        } else if (action < 6) {
            ASSERT_TRUE(song_stop(song));
        } else {
            const auto hold = snd_hold_mixing();
            add_samples(song, false);
            ASSERT_TRUE(song_free(song));
            song = nullptr;
            ++frees;
        }
        // Straight after each change, and with the thread held off, no Voice may still point at
        // a Sample that is gone.
        {
            const auto hold = snd_hold_mixing();
            for (int i = 0; i < VOICE_COUNT; ++i) {
                const Sample* sample = voice_pool[i].sample;
                ASSERT_TRUE(sample == nullptr || sample == &silent_sample || live_samples.count(sample))
                    << "voice " << i << " after round " << round;
            }
        }
        // Now and then let the thread mix a block or two with the Songs as they stand.
        if (round % 20 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(6));
        // A restart rebinds the started Songs to a new pool while they play.
        if (round % 1000 == 999) {
            ASSERT_TRUE(snd_init(44100, 0));
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (Song*& song : slots) {
        const auto hold = snd_hold_mixing();
        if (song != nullptr) add_samples(song, false);
        song_free(song);
        song = nullptr;
    }
    device.request_stop();
    device.join();

    EXPECT_EQ(voices_on_freed_samples, 0);
    EXPECT_GT(plays, rounds / 10);
    EXPECT_GT(frees, rounds / 20);
    // The thread really mixed the Songs while they changed under it.
    EXPECT_GT(blocks_with_voices, rounds / 100);
    std::printf("%d rounds in %.2f s: %d plays, %d frees, %d ticks checked, %d with Voices playing\n", rounds, seconds,
                plays, frees, blocks_checked.load(), blocks_with_voices.load());
}

}  // namespace
