// A player's block fill (the mixing thread's and the pull call's), its sizes at each rate, the
// choice of the block to fill, and the real mixing thread over a device whose position the test
// moves.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "player/player.h"
#include "replay/music_channel.h"
#include "tests/sound/player_fixture.h"
#include "tests/sound/sound_fixture.h"
#include "tests/support/memory_stream.h"

namespace {

using namespace reel;

// At this rate a block is 884 frames and the ring is 20 blocks (17680 frames), as PlayerSizes
// checks.
constexpr int32_t RATE = 44100;

// One channel on a constant sample (`value`, looped) from row 0, panned `pan`.
XmModule constant_note_module(int16_t value, uint8_t pan = 128) {
    XmModule module;
    module.channels = 1;
    module.orders = {0};
    module.patterns = {XmPattern{.rows = 64}};
    module.cell(0, 0, 0) = {.note = 49, .instrument = 1};
    // The loop covers all 64 frames, so the sample sounds at `value` for as long as the song
    // plays.
    module.instruments.emplace_back().samples.push_back(XmSample{.pcm = std::vector<int16_t>(64, value),
                                                                 .sixteen_bit = true,
                                                                 .loop = XmLoop::forward,
                                                                 .loop_length = 64,
                                                                 .panning = pan});
    return module;
}

// A note on every tick (speed 1, 882 frames a tick at 125 BPM), on a sample of +8000 and one of
// -8000 in turn: the sign of a frame names the tick it belongs to.
XmModule alternating_module() {
    XmModule module;
    module.channels = 1;
    module.speed = 1;
    module.orders = {0};
    module.patterns = {XmPattern{.rows = 8}};
    for (int row = 0; row < 8; ++row) module.cell(0, row, 0) = {.note = 49, .instrument = uint8_t(1 + row % 2)};
    for (const int16_t value : {8000, -8000}) {
        // 60000 frames without a loop outlast any 882-frame tick, so each note is still sounding
        // when the next one replaces it.
        module.instruments.emplace_back().samples.push_back(
            XmSample{.pcm = std::vector<int16_t>(60000, value), .sixteen_bit = true});
    }
    return module;
}

// The ring holds interleaved stereo, two int16 values per frame, so block b starts at 2 * b *
// block_frames; the copy is taken under the player's hold so that a mixing thread does not write
// it meanwhile.
std::vector<int16_t> ring_block(reel_player* handle, int32_t block) {
    const Player& player = *player_of(handle);
    const auto hold = hold_player(&player);
    const int16_t* pcm = player.ring + 2 * size_t(block) * player.block_frames;
    return std::vector<int16_t>(pcm, pcm + 2 * player.block_frames);
}

// Fills ring block `block` as the first round of the ring plays it.
void fill(reel_player* handle, int32_t block) {
    // The start frame passed is block * block_frames, the frame this block holds in the ring's
    // first round.
    const auto hold = hold_player(player_of(handle));
    Player& player = *player_of(handle);
    fill_block(&player, block, int64_t(block) * player.block_frames,
               player.ring + 2 * size_t(block) * player.block_frames);
}

TEST(PlayerSizes, FollowTheRate) {
    const struct {
        int32_t rate;
        int32_t block_frames;
        int32_t ring_frames;
        int32_t ramp_length;
    } cases[] = {{44100, 884, 17680, RAMP_LENGTH}, {22050, 444, 8880, 64}, {48000, 960, 19200, 139}};
    for (const auto& c : cases) {
        PlayerPtr handle = open_pull_player(c.rate);
        const Player& player = *player_of(handle.get());
        EXPECT_EQ(player.rate, c.rate);
        EXPECT_EQ(player.block_frames, c.block_frames) << c.rate << " Hz";
        EXPECT_EQ(reel_block_frames(c.rate), c.block_frames) << c.rate << " Hz";
        EXPECT_EQ(player.ring_frames, c.ring_frames) << c.rate << " Hz";
        EXPECT_EQ(player.ring_frames / player.block_frames, 20);
        EXPECT_EQ(player.ramp_length, c.ramp_length) << c.rate << " Hz";
    }
}

TEST(PlayerVoices, SharedPoolIsIdleAndOwnVoicesComeWithASong) {
    PlayerPtr shared = open_pull_player(RATE, REEL_PLAYER_SHARED_VOICES);
    ASSERT_NE(player_of(shared.get())->voices, nullptr);
    // A shared pool starts with no sample on any voice, and its ring starts zeroed without any
    // fill.
    for (int32_t i = 0; i < SHARED_VOICE_COUNT; ++i) EXPECT_EQ(player_of(shared.get())->voices[i].sample, nullptr);
    EXPECT_EQ(ring_block(shared.get(), 19), std::vector<int16_t>(2 * 884, 0));

    PlayerPtr own = open_pull_player(RATE);
    EXPECT_EQ(player_of(own.get())->voices, nullptr);
    SongPtr song = load_module(busy_module(3, 125, 1));
    SongPtr sharing = load_module(busy_module(3, 125, 1));
    ASSERT_EQ(reel_player_play(own.get(), song.get()), REEL_OK);
    ASSERT_EQ(reel_player_play(shared.get(), sharing.get()), REEL_OK);
    ASSERT_NE(records_of(song).voices, nullptr);
    // A song played on a shared player gets no voices of its own: its channel i uses the pool's
    // voice i instead.
    EXPECT_EQ(records_of(sharing).voices, nullptr);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(records_of(song).channels[i].voice, &records_of(song).voices[i]);
        EXPECT_EQ(records_of(sharing).channels[i].voice, &player_of(shared.get())->voices[i]);
    }
    ASSERT_EQ(reel_song_stop(song.get()), REEL_OK);
    // Stopping the song releases the voices it was given at play.
    EXPECT_EQ(records_of(song).voices, nullptr);
}

TEST(BlockFill, TicksFallAtTheirBoundariesAcrossBlocks) {
    SongPtr song = load_module(alternating_module());
    PlayerPtr player = open_pull_player(RATE);
    ASSERT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);
    // 44100 * 5 / 2 / 125 = 882 frames a tick.
    ASSERT_EQ(records_of(song).samples_per_tick, 882);

    fill(player.get(), 0);

    // Block 0 holds the whole first tick (882 frames) and 2 frames of the second, leaving 882 - 2
    // = 880.
    EXPECT_EQ(records_of(song).tick_samples_left, 880);
    std::vector<int16_t> pcm = ring_block(player.get(), 0);
    // Frame 0 is the start of the first note's ramp from silence.
    for (int32_t frame = 1; frame < 884; ++frame) {
        // Frames 0 to 881 are the first tick's +8000 note; frames 882 and 883 begin the second
        // tick's -8000 note.
        ASSERT_EQ(pcm[2 * frame] > 0, frame < 882) << "frame " << frame << ": " << pcm[2 * frame];
        ASSERT_NE(pcm[2 * frame], 0) << "frame " << frame;
    }

    fill(player.get(), 1);

    // 880 frames of the second tick, then the third tick and 4 frames of it.
    EXPECT_EQ(records_of(song).tick_samples_left, 878);
    pcm = ring_block(player.get(), 1);
    for (int32_t frame = 0; frame < 884; ++frame) {
        ASSERT_EQ(pcm[2 * frame] > 0, frame >= 880) << "frame " << frame << ": " << pcm[2 * frame];
        // The change between notes leaves no zero frame, so each frame's sign names only the tick
        // it belongs to.
        ASSERT_NE(pcm[2 * frame], 0) << "frame " << frame;
    }
}

// Blocks are silent both with no song at all and with a paused song, for each kind of voice pool.
TEST(BlockFill, WithoutAPlayingSongBlocksAreSilent) {
    for (const uint32_t flags : {0u, uint32_t(REEL_PLAYER_SHARED_VOICES)}) {
        PlayerPtr player = open_pull_player(RATE, flags);
        fill(player.get(), 0);
        EXPECT_EQ(ring_block(player.get(), 0), std::vector<int16_t>(2 * 884, 0));

        SongPtr song = load_module(constant_note_module(8000));
        ASSERT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);
        fill(player.get(), 1);
        ASSERT_NE(ring_block(player.get(), 1), std::vector<int16_t>(2 * 884, 0));
        ASSERT_EQ(reel_song_pause(song.get(), true), REEL_OK);
        const Voice before = *records_of(song).channels[0].voice;
        const int32_t tick_left = records_of(song).tick_samples_left;
        // While paused, a fill must not advance the tick counter or the voice's sample position.
        fill(player.get(), 2);
        EXPECT_EQ(ring_block(player.get(), 2), std::vector<int16_t>(2 * 884, 0)) << "flags " << flags;
        EXPECT_EQ(records_of(song).tick_samples_left, tick_left) << "flags " << flags;
        EXPECT_EQ(position_of(*records_of(song).channels[0].voice), position_of(before)) << "flags " << flags;
    }
}

TEST(BlockFill, RefillingABlockStartsFromSilenceAndTouchesNoOtherBlock) {
    SongPtr song = load_module(constant_note_module(8000));
    PlayerPtr player = open_pull_player(RATE);
    ASSERT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);

    fill(player.get(), 3);
    const int16_t steady = ring_block(player.get(), 3)[2 * 883];
    ASSERT_GT(steady, 0);
    // A second fill of the same block gives the same steady value rather than twice it, so the
    // block's old contents are cleared rather than mixed onto; the voice is already at full level,
    // so frame 0 has no ramp either.
    fill(player.get(), 3);

    EXPECT_EQ(ring_block(player.get(), 3), std::vector<int16_t>(2 * 884, steady));
    // The neighbouring blocks are never filled and stay zero.
    EXPECT_EQ(ring_block(player.get(), 2), std::vector<int16_t>(2 * 884, 0));
    EXPECT_EQ(ring_block(player.get(), 4), std::vector<int16_t>(2 * 884, 0));
}

TEST(BlockFill, StartedSongKeepsItsVoicesWhenThePlayerReopens) {
    for (const uint32_t flags : {0u, uint32_t(REEL_PLAYER_SHARED_VOICES)}) {
        SongPtr song = load_module(busy_module(2, 125, 2));
        PlayerPtr player = open_pull_player(RATE, flags);
        ASSERT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);
        reel_player_options options = reel_player_default_options(22050);
        options.flags = flags;

        // The song keeps the voices it was given at play: its own for a private pool, the player's
        // for a shared one.
        ASSERT_EQ(reel_player_reopen(player.get(), &options), REEL_OK);

        Voice* voices = flags ? player_of(player.get())->voices : records_of(song).voices;
        for (int32_t i = 0; i < 2; ++i) {
            EXPECT_EQ(records_of(song).channels[i].voice, &voices[i]) << "flags " << flags << ", channel " << i;
        }
        // The tick is recomputed for the new rate: 22050 * 5 / 2 / 125 = 441.
        EXPECT_EQ(records_of(song).samples_per_tick, 441);
    }
}

TEST(BlockSelection, PlayingBlockComesFromTheBytesPlayed) {
    PlayerPtr player = open_pull_player(RATE);
    const struct {
        uint64_t bytes;
        int32_t block;
    } cases[] = {
        {0, 0},          {883 * 4 + 3, 0}, {884 * 4, 1},
        {17679 * 4, 19}, {17680 * 4, 0},   {uint64_t(17680) * 4 * 1000 + 884 * 4 * 5 + 2, 5},
    };
    for (const auto& c : cases) {
        // A frame is 4 bytes, so the block is bytes / 4 / 884, modulo 20; the last case is 1000
        // whole rings plus 5 blocks plus 2 bytes of a partial frame, giving block 5.
        EXPECT_EQ(playing_block(player_of(player.get()), c.bytes), c.block) << c.bytes << " bytes";
    }
}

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
        // Whenever next equals playing, nothing is due, and the cases include wrapping from block
        // 19 back to block 0.
        EXPECT_EQ(block_due(c.next, c.playing, 20), c.due) << "next " << c.next << " playing " << c.playing;
    }
}

TEST(BlockSelection, ADeviceGoingRoundFillsEveryBlockItLeaves) {
    int32_t next = 0;
    std::vector<int32_t> filled;
    // The device moves one block a step over 45 steps, more than two rounds of the ring.
    for (int32_t step = 0; step < 45; ++step) {
        const int32_t playing = step % 20;
        // Polled twice per block: the second poll must find nothing to do.
        for (int poll = 0; poll < 2; ++poll) {
            if (block_due(next, playing, 20)) {
                filled.push_back(next);
                // The next block wraps from 19 back to 0.
                next = (next + 1) % 20;
            }
        }
        // After each step the fills have caught up exactly to the block the device is in, never
        // into it.
        ASSERT_EQ(next, playing) << "step " << step;
    }
    // Step 0 fills nothing, since the device is still in block 0, and each of the other 44 steps
    // fills one block.
    ASSERT_EQ(filled.size(), 44u);
    for (size_t i = 0; i < filled.size(); ++i) EXPECT_EQ(filled[i], int32_t(i % 20));
}

int32_t next_block(reel_player* handle) {
    Player& player = *player_of(handle);
    // The mixing thread updates next_block, so it is read under the same mutex.
    const std::lock_guard lock(player.progress_mutex);
    return player.next_block;
}

// The real thread over the test's device.
TEST(MixingThread, FillsEachBlockTheDeviceLeaves) {
    TestDevice device;
    PlayerPtr player = open_threaded_player(device);
    ASSERT_TRUE(device.is_open);
    ASSERT_EQ(device.ring, player_of(player.get())->ring);
    // The device is handed the player's own ring: 17680 frames of 4 bytes.
    ASSERT_EQ(device.ring_bytes, 17680u * 4);
    SongPtr song = load_module(constant_note_module(8000, 0));
    ASSERT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);

    // With no bytes played the device is still in block 0, so the thread must not fill it however
    // long it runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(next_block(player.get()), 0) << "block 0 is still playing";

    device.played += 884 * 4;
    ASSERT_EQ(reel_player_wait_for_mixing(player.get()), REEL_OK);
    EXPECT_EQ(next_block(player.get()), 1);
    const std::vector<int16_t> first = ring_block(player.get(), 0);
    EXPECT_GT(first[2 * 500], 0);
    // A panning of 0 puts the whole note on the left, leaving the right sample at zero.
    EXPECT_EQ(first[2 * 500 + 1], 0) << "panned full left";
    // The device has moved into block 1, so block 1 is not filled yet.
    EXPECT_EQ(ring_block(player.get(), 1), std::vector<int16_t>(2 * 884, 0));

    device.played += 2 * 884 * 4;
    ASSERT_EQ(reel_player_wait_for_mixing(player.get()), REEL_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // Blocks 1 and 2 are filled, and the device is now in block 3.
    EXPECT_EQ(next_block(player.get()), 3) << "block 3 is still playing";
    EXPECT_EQ(reel_player_late_blocks(player.get()), 0u);

    player.reset();
    // Destroying the player closes its device.
    EXPECT_FALSE(device.is_open);
}

TEST(MixingThread, ReopeningClosesWhatRuns) {
    TestDevice device;
    PlayerPtr player = open_threaded_player(device);
    const reel_output_device record = device.device();
    reel_player_options options = reel_player_default_options(22050);
    options.device = &record;
    // Reopening closes the running device and opens the same device again at the new rate.
    ASSERT_EQ(reel_player_reopen(player.get(), &options), REEL_OK);
    EXPECT_TRUE(device.is_open);
    EXPECT_EQ(device.rate, 22050);
    EXPECT_EQ(player_of(player.get())->block_frames, 444);
    player.reset();
    EXPECT_FALSE(device.is_open);
}

// The player copies the device record: the caller's may go once the player is open.
TEST(MixingThread, KeepsItsOwnCopyOfTheDevice) {
    TestDevice device;
    reel_output_device record = device.device();
    reel_player_options options = reel_player_default_options(RATE);
    options.device = &record;
    PlayerPtr player(reel_player_open(&options, nullptr));
    ASSERT_TRUE(player);
    // The caller's record is wiped, yet the thread still polls the device and fills a block.
    record = reel_output_device{};
    device.played += 884 * 4;
    ASSERT_EQ(reel_player_wait_for_mixing(player.get()), REEL_OK);
    EXPECT_EQ(next_block(player.get()), 1);
    player.reset();
    EXPECT_FALSE(device.is_open);
}

// A Song with a note on every row, at speed 1 so that every tick reads a row (and moves the
// position).
SongPtr load_busy_song() {
    XmModule module;
    module.channels = 2;
    module.speed = 1;
    module.orders = {0};
    module.patterns = {XmPattern{.rows = 8}};
    // Each row has one note, alternating between the two channels, and the pitch rises by a
    // semitone each row.
    for (int row = 0; row < 8; ++row) module.cell(0, row, row % 2) = {.note = uint8_t(49 + row), .instrument = 1};
    module.instruments.emplace_back().samples.push_back(
        XmSample{.pcm = {40, 80, -40, -80}, .loop = XmLoop::forward, .loop_length = 4});
    return load_module(module);
}

// Tempos of at least one tick a block (128 to 255), one per change.
int32_t tempo_of_change(int change) { return 128 + change * 37 % 128; }

// The mixing thread reads the tempo at every tick, while the control thread changes it: each
// change must hold the thread off. Races show under ThreadSanitizer; the checks here are that
// the thread ticks after every change and that the last tempo set is the one in force. The
// device plays on in a thread of its own, so that nothing but the player's hold orders the two.
TEST(MixingThread, TempoChangesWhileTheThreadMixes) {
    SongPtr song = load_busy_song();
    ASSERT_TRUE(song);
    TestDevice device;
    PlayerPtr player = open_threaded_player(device);
    ASSERT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);
    // The device moves one block every millisecond, faster than the blocks would play, so the
    // thread mixes almost without pause.
    std::jthread playing([&device](std::stop_token stop) {
        while (!stop.stop_requested()) {
            device.played += 884 * 4;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const auto row_played = [&song] {
        reel_position position{};
        reel_song_get_position(song.get(), &position);
        return position.row;
    };
    constexpr int CHANGES = 200;
    int changes_heard = 0;
    for (int change = 0; change < CHANGES; ++change) {
        // tempo_of_change gives 128 + (change * 37) % 128: 128, 165, 202 and so on. Even at 128
        // BPM a tick is 44100 * 5 / 2 / 128 = 861 frames, under the 884 of a block.
        ASSERT_EQ(reel_song_set_bpm(song.get(), tempo_of_change(change)), REEL_OK);
        // Every tick reads the next of the 8 rows.
        const int32_t before = row_played();
        // Waits up to about two seconds for the thread to reach the next row after the change.
        for (int wait = 0; wait < 2000 && row_played() == before; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // A true comparison counts as 1.
        changes_heard += row_played() != before;
    }
    playing.request_stop();
    playing.join();
    EXPECT_EQ(changes_heard, CHANGES);
    reel_position position{};
    ASSERT_EQ(reel_song_get_position(song.get(), &position), REEL_OK);
    // The last change sets 128 + (199 * 37) % 128 = 195, and nothing changes it after that.
    EXPECT_EQ(position.bpm, tempo_of_change(CHANGES - 1));
}

}  // namespace
