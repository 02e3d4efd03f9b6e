// The real mixing thread over the headless device when it falls behind: the device runs several
// blocks on at once (the thread slept through them) or while the thread is held off by song
// control. The thread must fill exactly the blocks the device has left, in ring order, never the
// block under the play position, and carry on from where it stopped.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/output_device.h"
#include "platform/backend.h"
#include "platform/headless.h"
#include "song/song_state.h"
#include "sound/sound_system.h"
#include "sound/voice.h"
#include "tests/sound/sound_fixture.h"
#include "tests/support/memory_stream.h"

namespace {

constexpr int32_t BLOCK_COUNT = 20;
constexpr uint64_t BLOCK_BYTES = 884 * 4;

// Every block filled gets its own stamp: the tick handler (one tick per block, at its start)
// sets every frame of the sample that voice 0 loops to the number of blocks filled so far, so
// the block's frames name the fill that wrote them. Stamp 0 is a block never filled.
std::atomic<int16_t> fills{0};
std::vector<int16_t>* stamp_frames = nullptr;

void stamp_tick(Song*) {
    const int16_t stamp = int16_t(fills + 1);
    for (int16_t& frame : *stamp_frames) frame = stamp;
    fills = stamp;
}

class LateThreadTest : public ::testing::Test {
protected:
    TestSample sample{std::vector<int16_t>(1000, 0), LOOP_FORWARD, 0, 1000};
    Song stamper{};
    uint64_t position = 0;  // bytes the device has played

    void SetUp() override {
        platform::use_backend(platform::Backend::headless);
        platform::headless_reset();
        use_memory_stream({});
        snd_set_output_device(intro_output_device());
        stamp_frames = &sample.frames;
        fills = 0;
        ASSERT_TRUE(snd_init(44100, 0));
        ASSERT_EQ(block_frames, 884);
        {
            const auto hold = snd_hold_mixing();
            voice_start(0, &sample.sample);
            set_step(voice_pool[0], ONE_FRAME);
            set_steady_gains(voice_pool[0], 255, 0);
            stamper.next = stamper.prev = &stamper;
            stamper.tick_handler = stamp_tick;
            stamper.samples_per_tick = block_frames;
            stamper.playing = 1;
            list_insert_before(&stamper, &playing_songs);
        }
        // The thread keeps its next block across restarts; with the device in block 0 it fills
        // every block from there up to the end of the ring, and then stands at block 0.
        // Stamps go on counting from there, so that every block's stamp stays its own.
        settle();
        {
            const auto hold = snd_hold_mixing();
            ASSERT_EQ(stamps()[0], 0) << "block 0 was filled while it played";
        }
    }

    void TearDown() override {
        {
            const auto hold = snd_hold_mixing();
            list_remove(&stamper);
        }
        snd_close();
        platform::headless_reset();
    }

    // The stamp of each block of the ring; called with the mixing hold held.
    static std::vector<int16_t> stamps() {
        std::vector<int16_t> result;
        for (int32_t block = 0; block < BLOCK_COUNT; ++block) result.push_back(snd_ring_block(block)[0]);
        return result;
    }

    void advance(uint64_t bytes) {
        position += bytes;
        platform::headless_audio_advance(bytes);
    }

    int32_t playing_block() const { return int32_t(position / BLOCK_BYTES % BLOCK_COUNT); }

    // Waits until `expected` blocks were filled in all (or no fill for 40 ms when unknown), then
    // long enough for several more polls, so that a fill too many shows.
    static void settle(int expected = -1) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int last = fills;
        auto quiet_since = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < deadline) {
            if (expected >= 0 && fills >= expected) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (fills != last) {
                last = fills;
                quiet_since = std::chrono::steady_clock::now();
            } else if (expected < 0 && std::chrono::steady_clock::now() - quiet_since > std::chrono::milliseconds(40)) {
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    // The device moves on by `bytes`; the thread must fill `expected` in this order and nothing
    // else, and leave the block now playing alone.
    void expect_fills(uint64_t bytes, const std::vector<int32_t>& expected, const std::string& what) {
        std::vector<int16_t> before;
        {
            const auto hold = snd_hold_mixing();
            before = stamps();
        }
        const int first = fills;
        advance(bytes);
        settle(first + int(expected.size()));
        const auto hold = snd_hold_mixing();
        const std::vector<int16_t> after = stamps();
        EXPECT_EQ(after[playing_block()], before[playing_block()])
            << what << ": block " << playing_block() << " was written while it played";
        std::vector<int32_t> filled;
        for (int stamp = first + 1; stamp <= fills; ++stamp) {
            for (int32_t block = 0; block < BLOCK_COUNT; ++block) {
                if (after[block] == stamp) filled.push_back(block);
            }
        }
        EXPECT_EQ(filled, expected) << what << " (device in block " << playing_block() << ")";
        EXPECT_EQ(fills, first + int(expected.size())) << what;
    }
};

// Each step moves the device on from where the previous one left it; the thread starts with
// block 0 next and the device at the start of block 0.
TEST_F(LateThreadTest, AfterAStallItFillsOnlyTheBlocksTheDeviceLeftInRingOrder) {
    // `late`: the blocks the device began on the way that had not been refilled since it last
    // played them (the first round plays the silent ring, which counts as filled).
    const struct {
        double blocks;  // how far the device moves on at once
        std::vector<int32_t> filled;
        uint64_t late;
        const char* what;
    } steps[] = {
        {1, {0}, 0, "into block 1"},
        {5, {1, 2, 3, 4, 5}, 0, "a stall of five blocks"},
        {0.5, {}, 0, "half a block, still in block 6"},
        {10, {6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 0, "a stall of ten blocks, into block 16"},
        {6, {}, 0, "past the ring's end into block 2: block 16 comes after it, so the thread waits"},
        {15, {16}, 2, "round again into block 17: 16 and 17 were not refilled"},
        {4, {17, 18, 19, 0}, 4, "across the end into block 1, which the rule lets through to block 0"},
        {19,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19},
         14,
         "nineteen blocks into block 0: everything but block 0; 2 to 15 were late"},
        {20, {}, 1, "a whole ring: block 0 again, which is next, and was late"},
        {1, {0}, 1, "on into block 1"},
        {1.25, {1}, 1, "and on into block 2"},
    };
    for (const auto& step : steps) {
        const uint64_t late_before = snd_late_blocks();
        expect_fills(uint64_t(step.blocks * BLOCK_BYTES), step.filled, step.what);
        EXPECT_EQ(snd_late_blocks() - late_before, step.late) << step.what;
    }
}

// Song control holds the thread off while it changes shared data; the device plays on meanwhile.
// Once let go, the thread must judge the blocks by where the device plays then, not by where it
// played when it was held off.
TEST_F(LateThreadTest, HeldOffItJudgesTheBlocksByWhereTheDevicePlaysWhenLetGo) {
    expect_fills(BLOCK_BYTES, {0}, "into block 1");
    const struct {
        int32_t blocks_while_held;
        std::vector<int32_t> filled;
        const char* what;
    } stalls[] = {
        {5, {1, 2, 3, 4, 5}, "held for five blocks, into block 6"},
        {1, {6}, "held for one block, into block 7"},
        // The device comes round to the thread's next block while the thread waits.
        {20, {}, "held for a whole ring: block 7 plays again"},
        {13,
         {7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19},
         "held for thirteen blocks, across the ring's end into block 0"},
        {2, {0, 1}, "held for two blocks, into block 2"},
    };
    for (const auto& stall : stalls) {
        std::vector<int16_t> before;
        const int first = fills;
        {
            const auto hold = snd_hold_mixing();
            before = stamps();
            // One block first, so that the thread finds a block due and waits for the hold;
            // then the rest of the stall.
            advance(BLOCK_BYTES);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            advance(uint64_t(stall.blocks_while_held - 1) * BLOCK_BYTES);
        }
        settle(first + int(stall.filled.size()));
        const auto hold = snd_hold_mixing();
        const std::vector<int16_t> after = stamps();
        EXPECT_EQ(after[playing_block()], before[playing_block()])
            << stall.what << ": block " << playing_block() << " was written while it played";
        std::vector<int32_t> filled;
        for (int stamp = first + 1; stamp <= fills; ++stamp) {
            for (int32_t block = 0; block < BLOCK_COUNT; ++block) {
                if (after[block] == stamp) filled.push_back(block);
            }
        }
        EXPECT_EQ(filled, stall.filled) << stall.what;
    }
}

}  // namespace
