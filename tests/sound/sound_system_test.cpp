/*
 * Tests the mixing core beneath the public player. Opening in pull mode sizes the blocks, ring and
 * gain ramp by the rate. snd_fill_block runs the tick handlers of the songs linked in
 * playing_songs at their sample boundaries while it mixes the voice pool into one ring block. The
 * bytes a device has played pick the block to fill next, and the real mixing thread is run over
 * the headless backend. Tick handlers here are plain functions that write file-level globals, and
 * where a mixing thread may run, songs and voices are set up under snd_hold_mixing.
 */
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "app/output_device.h"
#include "platform/backend.h"
#include "platform/headless.h"
#include "replay/music_channel.h"
#include "song/song_state.h"
#include "sound/sound_system.h"
#include "sound/stream.h"
#include "tests/sound/sound_fixture.h"
#include "tests/support/memory_stream.h"

namespace {

// A Song listed in playing_songs with a tick handler of the test's own; unlisted at the end.
struct ListedSong {
    Song song{};
    // Makes the Song a one-node ring (next and prev on itself), then links it at the tail of
    // playing_songs under snd_hold_mixing, so a running mixing thread is held off while the list
    // changes. A song listed with playing false neither ticks nor mixes, as
    // WithoutAPlayingSongBlocksAreSilent shows.
    ListedSong(TickHandler handler, int32_t samples_per_tick, bool playing = true) {
        song.next = song.prev = &song;
        song.tick_handler = handler;
        song.samples_per_tick = samples_per_tick;
        song.playing = playing ? 1 : 0;
        const auto hold = snd_hold_mixing();
        list_insert_before(&song, &playing_songs);
    }
    // Unlinks under the same hold; the Song lives inside this object, so it must leave
    // playing_songs before its storage goes.
    ~ListedSong() {
        const auto hold = snd_hold_mixing();
        list_remove(&song);
    }
};

// Filled by record_tick and cleared in BlockFillTest::SetUp; with a step of one frame, voice 0's
// whole position equals the frames mixed since it started.
std::vector<uint32_t> tick_positions;  // voice 0's position at each tick

void record_tick(Song*) {
    tick_positions.push_back(voice_pool[0].position_int);
    // The second tick silences voice 0: its frames must be the ones after the tick.
    if (tick_positions.size() == 2) voice_stop(0);
}

void ignore_tick(Song*) {}

class BlockFillTest : public SoundTest {
protected:
    // 100,000 frames of 1000 with no loop, far more than the 1,768 frames the longest test here
    // mixes, so the voice never runs off its end.
    TestSample sample{std::vector<int16_t>(100000, 1000), LOOP_OFF, 0, 100000};

    // Voice 0 reads one sample frame per output frame at full gain on both sides, so every mixed
    // frame is 1000 left and right and position_int counts frames mixed.
    void SetUp() override {
        SoundTest::SetUp();
        tick_positions.clear();
        voice_start(0, &sample.sample);
        set_step(voice(0), ONE_FRAME);
        set_steady_gains(voice(0), 255, 255);
    }

    // Copies one block of the ring: 2 × block_frames values, left and right interleaved.
    static std::vector<int16_t> ring_block(int32_t block) {
        const int16_t* pcm = snd_ring_block(block);
        return std::vector<int16_t>(pcm, pcm + 2 * block_frames);
    }
};

// Blocks are 884, 444 and 960 frames; the ramp follows the rate: 128 at 44,100 Hz, 64 at half
// that, and 139 at 48,000 Hz, where 128 × 48,000 / 44,100 = 139.3.
TEST(SoundSystemSizes, FollowTheMixingRate) {
    const struct {
        int32_t rate;
        int32_t block_frames;
        int32_t ring_frames;
        int32_t ramp_length;
    } cases[] = {{44100, 884, 17680, 128}, {22050, 444, 8880, 64}, {48000, 960, 19200, 139}};
    for (const auto& c : cases) {
        ASSERT_TRUE(snd_open_pull(c.rate));
        EXPECT_EQ(mixing_rate, c.rate);
        EXPECT_EQ(block_frames, c.block_frames) << c.rate << " Hz";
        EXPECT_EQ(ring_frames, c.ring_frames) << c.rate << " Hz";
        EXPECT_EQ(ring_frames / block_frames, 20);
        EXPECT_EQ(ramp_length, c.ramp_length) << c.rate << " Hz";
        snd_close();
    }
}

// Right after opening, voice_list holds voice_pool in index order, each voice with no sample, and
// the ring's last block is silent.
TEST_F(BlockFillTest, PoolIsLinkedInIndexOrderAndIdle) {
    snd_open_pull(44100);
    int32_t expected = 0;
    // Walks the circular list until it comes back to its head; the cast relies on every node being
    // a Voice.
    for (ListHead* node = voice_list.next; node != &voice_list; node = node->next, ++expected) {
        const Voice* v = static_cast<Voice*>(node);
        EXPECT_EQ(v, &voice_pool[expected]);
        EXPECT_EQ(v->index, expected);
        EXPECT_EQ(v->sample, nullptr);
    }
    EXPECT_EQ(expected, VOICE_COUNT);
    EXPECT_EQ(ring_block(19), std::vector<int16_t>(2 * 884, 0));
}

// Ticks every 882 frames in blocks of 884: block 0 ticks at frames 0 and 882, the second tick
// stops the voice so frames 882 and 883 read 0, and 882 − 2 = 880 frames of that tick remain.
TEST_F(BlockFillTest, TicksFallAtTheirBoundariesAcrossBlocks) {
    ListedSong listed(record_tick, 882);

    snd_fill_block(0);

    EXPECT_EQ(tick_positions, (std::vector<uint32_t>{0, 882}));
    EXPECT_EQ(listed.song.tick_samples_left, 880);
    const std::vector<int16_t> pcm = ring_block(0);
    for (int32_t frame = 0; frame < 884; ++frame) {
        const int16_t expected = frame < 882 ? 1000 : 0;
        ASSERT_EQ(pcm[2 * frame], expected) << "frame " << frame;
        ASSERT_EQ(pcm[2 * frame + 1], expected) << "frame " << frame;
    }

    // Restarts the voice from frame 0, since the second tick stopped it.
    voice_start(0, &sample.sample);
    snd_fill_block(1);

    // 880 frames without a tick, then the third tick and 4 frames of it.
    EXPECT_EQ(tick_positions, (std::vector<uint32_t>{0, 882, 880}));
    // After the third tick, 4 frames finish the block (880 + 4 = 884), leaving 882 − 4 = 878.
    EXPECT_EQ(listed.song.tick_samples_left, 878);
    EXPECT_EQ(voice(0).position_int, 884u);
}

// With no song, or only a listed song that is not playing, the block is cleared but nothing ticks
// or mixes, so voice 0 stays at position 0.
TEST_F(BlockFillTest, WithoutAPlayingSongBlocksAreSilent) {
    snd_fill_block(0);
    EXPECT_EQ(ring_block(0), std::vector<int16_t>(2 * 884, 0));

    ListedSong stopped(record_tick, 882, false);
    snd_fill_block(1);
    EXPECT_EQ(ring_block(1), std::vector<int16_t>(2 * 884, 0));
    EXPECT_TRUE(tick_positions.empty());
    EXPECT_EQ(position_of(voice(0)), 0u);
}

// Each playing song mixes the whole pool into the block, so two songs sharing voice 0 add 1000 +
// 1000 = 2000 and move it twice, to 1,768 frames.
TEST_F(BlockFillTest, EachPlayingSongMixesTheVoicesOnce) {
    ListedSong first(ignore_tick, 882);
    ListedSong second(ignore_tick, 882);

    snd_fill_block(4);

    EXPECT_EQ(ring_block(4), std::vector<int16_t>(2 * 884, 2000));
    EXPECT_EQ(voice(0).position_int, 2u * 884);
}

// A second fill of block 3 gives 1000, not 2000, because the block is cleared before mixing; its
// neighbours stay silent and mixing_busy is false afterwards.
TEST_F(BlockFillTest, RefillingABlockStartsFromSilenceAndTouchesNoOtherBlock) {
    ListedSong listed(ignore_tick, 882);

    snd_fill_block(3);
    snd_fill_block(3);

    EXPECT_EQ(ring_block(3), std::vector<int16_t>(2 * 884, 1000));
    EXPECT_EQ(ring_block(2), std::vector<int16_t>(2 * 884, 0));
    EXPECT_EQ(ring_block(4), std::vector<int16_t>(2 * 884, 0));
    EXPECT_FALSE(mixing_busy);
}

// A song started before the system opens keeps channel i on voice_pool[i] across snd_open_pull,
// and its tick length is worked out again for the new rate: 22,050 × 5 / (125 × 2) = 441 frames.
TEST_F(BlockFillTest, StartedSongKeepsItsVoicesWhenTheSystemOpensAgain) {
    Song song{};
    song.next = song.prev = &song;
    song.channel_count = 2;
    song.default_bpm = 125;
    song.tick_handler = ignore_tick;
    ASSERT_TRUE(song_play(&song));

    ASSERT_TRUE(snd_open_pull(22050));

    for (int32_t i = 0; i < song.channel_count; ++i) {
        EXPECT_EQ(song.channels[i].voice, &voice_pool[i]) << "channel " << i;
    }
    EXPECT_EQ(song.samples_per_tick, 441);
    song_stop(&song);
}

// The device counts bytes, 4 per stereo 16-bit frame: 884 × 4 make a block and 17,680 × 4 a ring.
// The last case is 1000 rings plus 5 blocks and 2 bytes, which lands in block 5.
TEST(BlockSelection, PlayingBlockComesFromTheBytesPlayed) {
    ASSERT_TRUE(snd_open_pull(44100));
    const struct {
        uint64_t bytes;
        int32_t block;
    } cases[] = {
        {0, 0},          {883 * 4 + 3, 0}, {884 * 4, 1},
        {17679 * 4, 19}, {17680 * 4, 0},   {uint64_t(17680) * 4 * 1000 + 884 * 4 * 5 + 2, 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(snd_playing_block(c.bytes), c.block) << c.bytes << " bytes";
    }
    snd_close();
}

// next is the block to fill, playing the block the device is in, and 20 the ring's block count; in
// every case where the two are equal the block is not due.
TEST(BlockSelection, ABlockIsFilledOnceTheDeviceHasLeftIt) {
    const struct {
        int32_t next;
        int32_t playing;
        bool due;
    } cases[] = {
        {0, 0, false}, {0, 1, true},  {1, 1, false}, {1, 2, true},  {7, 5, false},
        {7, 6, false}, {7, 7, false}, {7, 8, true},  {7, 19, true}, {19, 0, true},
        {19, 1, true}, {5, 0, true},  {0, 19, true}, {2, 1, true},  {19, 19, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(snd_block_due(c.next, c.playing, 20), c.due) << "next " << c.next << " playing " << c.playing;
    }
}

// Step 0 fills nothing and steps 1 to 44 fill one block each, so 44 blocks are filled, in ring
// order 0 to 19 and round again.
TEST(BlockSelection, ADeviceGoingRoundFillsEveryBlockItLeaves) {
    int32_t next = 0;
    std::vector<int32_t> filled;
    for (int32_t step = 0; step < 45; ++step) {
        const int32_t playing = step % 20;
        // Polled twice per block: the second poll must find nothing to do.
        for (int poll = 0; poll < 2; ++poll) {
            if (snd_block_due(next, playing, 20)) {
                filled.push_back(next);
                next = (next + 1) % 20;
            }
        }
        // After each step the filler has caught up to the block the device is in.
        ASSERT_EQ(next, playing) << "step " << step;
    }
    ASSERT_EQ(filled.size(), 44u);
    for (size_t i = 0; i < filled.size(); ++i) EXPECT_EQ(filled[i], int32_t(i % 20));
}

// The real thread over the headless device, whose position the test moves.
class MixingThreadTest : public ::testing::Test {
protected:
    // Stream callbacks that do nothing; snd_init refuses to start without callbacks set.
    static void* open_nothing(const char*) { return nullptr; }
    static void close_nothing(void*) {}
    static int32_t read_nothing(void*, int32_t, void*) { return 0; }
    static void seek_nowhere(void*, int32_t, int32_t) {}
    static int32_t tell_zero(void*) { return 0; }

    // Switches to the headless backend and clears its state before each test.
    void SetUp() override {
        platform::use_backend(platform::Backend::headless);
        platform::headless_reset();
        snd_set_stream_callbacks(open_nothing, close_nothing, read_nothing, seek_nowhere, tell_zero);
        snd_set_output_device(intro_output_device());
    }
    void TearDown() override {
        snd_close();
        snd_set_stream_callbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
        platform::headless_reset();
    }
};

// Atomic because the mixing thread increments it while the test thread reads it.
std::atomic<int> thread_ticks{0};
void count_tick(Song*) { ++thread_ticks; }

// Polls for about 2 seconds at most and is true only on an exact count, so ticks beyond `expected`
// fail as well.
bool wait_for_ticks(int expected) {
    for (int i = 0; i < 2000 && thread_ticks < expected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return thread_ticks == expected;
}

TEST_F(MixingThreadTest, RefusesWithoutStreamCallbacksAndOpensNothing) {
    snd_set_stream_callbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(snd_init(44100, 0));
    EXPECT_FALSE(platform::headless_audio_open());
    EXPECT_FALSE(snd_is_open());
}

TEST_F(MixingThreadTest, FailsWhenTheDeviceCannotBeOpened) {
    platform::headless_fail(platform::Failure::audio_open);
    EXPECT_FALSE(snd_init(44100, 0));
    EXPECT_FALSE(platform::headless_audio_open());
}

// Gains of 255 and 0 put 1234 in the left value and 0 in the right. Block 0 is not filled while
// the device is still in it; one block of bytes makes block 0 due, two more make blocks 1 and 2
// due, and block 3, still playing, is left alone.
TEST_F(MixingThreadTest, FillsEachBlockTheDeviceLeaves) {
    ASSERT_TRUE(snd_init(44100, 0));
    ASSERT_TRUE(platform::headless_audio_open());
    EXPECT_EQ(block_frames, 884);
    thread_ticks = 0;
    // One tick per block, so the ticks count the blocks filled.
    ListedSong listed(count_tick, 884);
    TestSample sample(std::vector<int16_t>(100000, 1234), LOOP_OFF, 0, 100000);
    {
        // Under the hold, because the mixing thread is already running.
        const auto hold = snd_hold_mixing();
        voice_start(0, &sample.sample);
        set_step(voice_pool[0], ONE_FRAME);
        set_steady_gains(voice_pool[0], 255, 0);
    }

    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(thread_ticks, 0) << "block 0 is still playing";

    platform::headless_audio_advance(884 * 4);
    ASSERT_TRUE(wait_for_ticks(1));
    {
        const auto hold = snd_hold_mixing();
        EXPECT_EQ(snd_ring_block(0)[0], 1234);
        EXPECT_EQ(snd_ring_block(0)[1], 0);
        EXPECT_EQ(snd_ring_block(1)[0], 0);
    }

    platform::headless_audio_advance(2 * 884 * 4);
    ASSERT_TRUE(wait_for_ticks(3));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(thread_ticks, 3) << "block 3 is still playing";

    snd_close();
    EXPECT_FALSE(platform::headless_audio_open());
    EXPECT_FALSE(snd_is_open());
}

// A second snd_init at another rate replaces the first: the device stays open with 444-frame
// blocks, one close shuts it, and a second close is allowed.
TEST_F(MixingThreadTest, StartingAgainClosesWhatRuns) {
    ASSERT_TRUE(snd_init(44100, 0));
    ASSERT_TRUE(snd_init(22050, 0));
    EXPECT_TRUE(platform::headless_audio_open());
    EXPECT_EQ(block_frames, 444);
    snd_close();
    EXPECT_FALSE(platform::headless_audio_open());
    snd_close();
}

// A Song with a note on every row, at speed 1 so that every tick reads a row.
SongPtr load_busy_song() {
    // Two channels and 8 rows, with notes 49 to 56 falling on channel 0 on even rows and channel 1
    // on odd rows, played from a 4-frame forward-looping sample.
    XmModule module;
    module.channels = 2;
    module.speed = 1;
    module.orders = {0};
    module.patterns = {XmPattern{.rows = 8}};
    for (int row = 0; row < 8; ++row) module.cell(0, row, row % 2) = {.note = uint8_t(49 + row), .instrument = 1};
    module.instruments.emplace_back().samples.push_back(
        XmSample{.pcm = {40, 80, -40, -80}, .loop = XmLoop::forward, .loop_length = 4});
    return load_module(module);
}

// Tempos of at least one tick a block (128 to 255), one per change.
int32_t tempo_of_change(int change) { return 128 + change * 37 % 128; }

// Counts the ticks of the mixing thread; the engine's tick handler runs inside.
TickHandler engine_tick = nullptr;
std::atomic<int> ticks_mixed{0};
// The engine's handler runs first, so a counted tick has already read the tempo in force.
void count_and_tick(Song* song) {
    engine_tick(song);
    ++ticks_mixed;
}

// The mixing thread reads the tempo at every tick, while the control thread changes it: each
// change must hold the thread off. Races show under ThreadSanitizer; the checks here are that
// the thread ticks after every change and that the last tempo set is the one in force. The
// device plays on in a thread of its own, so that nothing but the hold orders the two.
TEST_F(MixingThreadTest, TempoChangesWhileTheThreadMixes) {
    SongPtr song = load_busy_song();
    ASSERT_TRUE(song);
    ASSERT_TRUE(snd_init(44100, 0));
    engine_tick = song->tick_handler;
    // Wrapped before song_play, so every tick the thread runs goes through count_and_tick.
    song->tick_handler = count_and_tick;
    ticks_mixed = 0;
    ASSERT_TRUE(song_play(song.get()));
    const uint64_t block_bytes = uint64_t(block_frames) * 4;
    // Moves the device on by one block about every millisecond, so blocks keep falling due; if an
    // assertion returns early, the jthread's destructor requests the stop and joins it.
    std::jthread device([block_bytes](std::stop_token stop) {
        while (!stop.stop_requested()) {
            platform::headless_audio_advance(block_bytes);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    constexpr int CHANGES = 200;
    int changes_heard = 0;
    for (int change = 0; change < CHANGES; ++change) {
        ASSERT_TRUE(song_set_bpm(song.get(), tempo_of_change(change)));
        const int before = ticks_mixed;
        // Waits up to about 2 seconds for one tick after the change.
        for (int wait = 0; wait < 2000 && ticks_mixed == before; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        changes_heard += ticks_mixed != before;
    }
    device.request_stop();
    device.join();
    EXPECT_EQ(changes_heard, CHANGES);
    SongPosition position{};
    ASSERT_TRUE(song_get_position(song.get(), &position));
    EXPECT_EQ(position.bpm, tempo_of_change(CHANGES - 1));
    snd_close();
}

// The same against a thread that pulls frames and reads the position, while the control thread
// changes the tempo: neither waits for the other, and each runs a fixed number of times.
TEST(PulledTempo, TempoChangesWhileAnotherThreadPulls) {
    SongPtr song = load_busy_song();
    ASSERT_TRUE(song);
    ASSERT_TRUE(snd_open_pull(44100));
    ASSERT_TRUE(song_play(song.get()));
    constexpr int PULLS = 300;
    constexpr int CHANGES = 3000;
    std::atomic<int> tempos_out_of_range{0};
    std::thread puller([&] {
        // Two values per frame, sized for one 44,100 Hz block per pull.
        std::vector<int16_t> frames(2 * size_t(snd_block_frames(44100)));
        for (int pull = 0; pull < PULLS; ++pull) {
            snd_render(frames.data(), snd_block_frames(44100));
            SongPosition position{};
            song_get_position(song.get(), &position);
            tempos_out_of_range += position.bpm < SONG_MIN_BPM || position.bpm > SONG_MAX_BPM;
        }
    });
    int refused = 0;
    for (int change = 0; change < CHANGES; ++change) refused += !song_set_bpm(song.get(), tempo_of_change(change));
    puller.join();
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(tempos_out_of_range, 0);
    SongPosition position{};
    ASSERT_TRUE(song_get_position(song.get(), &position));
    EXPECT_EQ(position.bpm, tempo_of_change(CHANGES - 1));
    song.reset();
    snd_close();
}

}  // namespace
