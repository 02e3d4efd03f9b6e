// What the loader makes of well-formed files, each built with the XM writer.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include <reel/reel.h>
#include "app/resource_stream.h"
#include "records/records.h"
#include "tests/support/memory_stream.h"

namespace {

using namespace reel;

// The smallest module the tests build on: two channels, an order table holding only pattern 0, and
// one pattern of 4 rows with no notes.
XmModule two_channel_module() {
    XmModule module;
    module.channels = 2;
    module.orders = {0};
    module.patterns = {XmPattern{.rows = 4}};
    return module;
}

// emplace_back adds a default instrument whose only sample is the one given, so that sample loads
// as instruments[0].samples[0].
XmModule with_sample(XmSample sample) {
    XmModule module = two_channel_module();
    module.instruments.emplace_back().samples.push_back(std::move(sample));
    return module;
}

// Dereferences the first slot of instrument 0, so it is only valid after a load that succeeded.
const Sample& first_sample(const SongPtr& song) { return *records_of(song).instruments[0].samples[0]; }

// Checks that the header fields are copied and that a new Song has no playback state yet.
TEST(XmLoader, HeaderFieldsAndInitialState) {
    XmModule module = two_channel_module();
    module.orders = {0, 0, 0};
    module.restart_position = 2;
    module.linear_frequencies = false;
    module.speed = 0;
    module.bpm = 99;
    SongPtr song = load_module(module);
    ASSERT_TRUE(song);
    // song_length counts the order entries, here 3.
    EXPECT_EQ(records_of(song).song_length, 3);
    EXPECT_EQ(records_of(song).restart_position, 2);
    EXPECT_EQ(records_of(song).channel_count, 2);
    // With linear_frequencies false, no flag is set.
    EXPECT_EQ(records_of(song).flags, 0);
    // A speed of 0 is kept as read, not replaced by a default.
    EXPECT_EQ(records_of(song).default_speed, 0);
    EXPECT_EQ(records_of(song).default_bpm, 99);
    // The module sets no global volume; 64 comes from the loader.
    EXPECT_EQ(records_of(song).default_global_volume, 64);
    // There is no player, no playing state and no channel, voice or end_watch arrays until the
    // song is played.
    EXPECT_EQ(reel_song_player(song.get()), nullptr);
    EXPECT_EQ(records_of(song).playing, 0);
    EXPECT_EQ(records_of(song).channels, nullptr);
    EXPECT_EQ(records_of(song).voices, nullptr);
    EXPECT_EQ(records_of(song).end_watch, nullptr);
    // The load opened the memory stream once and closed it once.
    EXPECT_EQ(memory_stream_open_count(), 1);
    EXPECT_EQ(memory_stream_close_count(), 1);
}

// A loaded Song plays as its module says once started: speed 3 at BPM 250 makes ticks of 441
// frames and rows of 1,323; a break on row 1 goes to order 1, row 2, and a jump on pattern 1's
// row 3 back to order 0.
TEST(XmLoader, ALoadedSongStartedPlaysTheModulesRows) {
    XmModule module = two_channel_module();
    module.speed = 3;
    module.bpm = 250;
    module.orders = {0, 1};
    module.patterns = {XmPattern{.rows = 4}, XmPattern{.rows = 8}};
    // Pattern 0, row 1, channel 0 gets effect 0x0D with param 2. Pattern 1, row 3, channel 1 gets
    // 0x0B with param 0.
    module.cell(0, 1, 0) = {.effect = 0x0D, .param = 0x02};
    module.cell(1, 3, 1) = {.effect = 0x0B, .param = 0x00};
    SongPtr song = load_module(module);
    ASSERT_TRUE(song);
    const reel_player_options options = reel_player_default_options(44100);
    reel_player* player = reel_player_open(&options, nullptr);
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(reel_player_play(player, song.get()), REEL_OK);
    std::vector<std::pair<int32_t, int32_t>> rows;
    // Room for 1,323 frames of two int16 values each, one row at speed 3 and BPM 250.
    std::vector<int16_t> frames(2 * 1323);
    // The first pass renders one frame, which starts row 0. Each later pass renders 1,323 frames,
    // exactly one row, so the k-th position read is the k-th row played: (0,0), then (0,1), whose
    // break leads to (1,2), then (1,3), whose jump returns to (0,0).
    for (int k = 0; k < 5; ++k) {
        // Renders end on each row's first frame; the block of 884 frames mixed for it holds that
        // row's first tick and not the next row's.
        ASSERT_EQ(reel_player_render(player, frames.data(), k == 0 ? 1 : 1323), k == 0 ? 1 : 1323);
        reel_position position{};
        ASSERT_EQ(reel_song_get_position(song.get(), &position), REEL_OK);
        EXPECT_EQ(position.speed, 3);
        EXPECT_EQ(position.bpm, 250);
        // The pattern reported always matches the order table entry at the reported order.
        EXPECT_EQ(position.pattern, module.orders[size_t(position.order)]);
        rows.emplace_back(position.order, position.row);
    }
    EXPECT_EQ(rows, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {0, 1}, {1, 2}, {1, 3}, {0, 0}}));
    reel_player_close(player);
}

// Each damage overwrites one byte within the first 17 bytes of a valid file. Every such file has
// to be rejected, and the stream still has to be closed exactly once.
TEST(XmLoader, SignatureMustMatchEveryByte) {
    std::vector<uint8_t> good = write_xm(two_channel_module());
    struct Damage {
        size_t offset;
        uint8_t byte;
    };
    for (Damage damage : {Damage{0, 'e'}, Damage{9, 'm'}, Damage{15, ';'}, Damage{16, 0}, Damage{16, '_'}}) {
        std::vector<uint8_t> bytes = good;
        bytes[damage.offset] = damage.byte;
        EXPECT_FALSE(load_song_from_memory(bytes)) << "offset " << damage.offset;
        EXPECT_EQ(memory_stream_close_count(), 1);
    }
    // An empty file and a 16-byte prefix both fail. The prefix stops before offset 16, which the
    // damage list shows is still checked.
    for (size_t size : {0, 16}) {
        EXPECT_FALSE(load_song_from_memory({good.begin(), good.begin() + static_cast<long>(size)})) << size;
    }
}

// A header larger than the writer's usual one is skipped up to its stated size. The pattern data
// after it is still read in place, so cell index 1 * 2 + 1 (row 1, channel 1) holds note 49.
TEST(XmLoader, LargerHeaderIsSkipped) {
    XmModule module = two_channel_module();
    module.header_size = 300;
    module.cell(0, 1, 1) = {.note = 49, .instrument = 1};
    SongPtr song = load_module(module);
    ASSERT_TRUE(song);
    EXPECT_EQ(records_of(song).patterns[0].row_count, 4);
    EXPECT_EQ(records_of(song).patterns[0].cells[1 * 2 + 1].note, 49);
}

// 32 patterns are stored, but the order table names pattern 40. The count becomes 41, the highest
// pattern named plus one, and patterns 32 to 40 are filled as empty 64-row patterns.
TEST(XmLoader, PatternsNamedByTheOrderTableButNotStoredAreEmpty) {
    XmModule module = two_channel_module();
    module.patterns.assign(32, XmPattern{.rows = 8});
    module.orders = {0, 40, 3};
    SongPtr song = load_module(module);
    ASSERT_TRUE(song);
    EXPECT_EQ(records_of(song).pattern_count, 41);
    for (int p = 32; p <= 40; ++p) {
        ASSERT_EQ(records_of(song).patterns[p].row_count, 64);
        for (int k = 0; k < 64 * 2; ++k) ASSERT_EQ(records_of(song).patterns[p].cells[k].note, 0);
    }

    module.orders = {0, 40};
    module.song_length = 1;  // only the entries in use count
    // Beyond song_length, the entry naming 40 is ignored, so the count stays at the 32 patterns
    // stored.
    EXPECT_EQ(reel_song_pattern_count(load_module(module).get()), 32);
}

// Pattern 0 has 64 rows and no data, so it loads as all-empty cells. Pattern 1 is read from
// directly after it: its first cell decodes as written, which shows that pattern 0 consumed no
// bytes.
TEST(XmLoader, PatternWithoutDataIsZeroAndConsumesNothing) {
    XmModule module = two_channel_module();
    module.patterns = {XmPattern{.rows = 64}, XmPattern{.rows = 2}};
    module.cell(1, 0, 0) = {.note = 12, .effect = 0x0F, .param = 3};
    SongPtr song = load_module(module);
    ASSERT_TRUE(song);
    ASSERT_EQ(records_of(song).patterns[0].row_count, 64);
    for (int k = 0; k < 64 * 2; ++k) ASSERT_EQ(records_of(song).patterns[0].cells[k].note, 0);
    EXPECT_EQ(records_of(song).patterns[1].cells[0].note, 12);
    EXPECT_EQ(records_of(song).patterns[1].cells[0].effect, 0x0F);
    EXPECT_EQ(records_of(song).patterns[1].cells[0].param, 3);
}

// Expected NoteCells in field order note, instrument, volume, effect, param, as the cases below
// trace.
struct CellCase {
    const char* name;
    std::vector<uint8_t> data;  // the pattern data of one row of two channels
    NoteCell first;
    NoteCell second;
};

void PrintTo(const CellCase& c, std::ostream* out) { *out << c.name; }

class PatternCells : public ::testing::TestWithParam<CellCase> {};

// memcmp compares whole cells, so any field a case leaves unnamed has to be zero in the loaded
// cell as well.
TEST_P(PatternCells, DecodeAndFixUp) {
    const CellCase& c = GetParam();
    XmModule module = two_channel_module();
    module.patterns = {XmPattern{.rows = 1, .data = c.data}};
    SongPtr song = load_module(module);
    ASSERT_TRUE(song);
    const NoteCell* cells = records_of(song).patterns[0].cells;
    EXPECT_EQ(std::memcmp(&cells[0], &c.first, sizeof(NoteCell)), 0);
    EXPECT_EQ(std::memcmp(&cells[1], &c.second, sizeof(NoteCell)), 0);
}

// 0x80 alone reads nothing, so 0x83 reads note 49 and instrument 2 for channel 1. 0xE1 reads only
// the note 5, and 0x90 reads only the param 7. A first byte without 0x80 is the note, followed by
// instrument, volume, effect and param. Note 97 becomes KEY_OFF in both forms. Instrument 128 is
// kept and 129 becomes 0.
INSTANTIATE_TEST_SUITE_P(
    Cells, PatternCells,
    ::testing::Values(
        CellCase{"MaskAloneIsEmpty", {0x80, 0x83, 49, 2}, {0, 0, 0, 0, 0}, {49, 2, 0, 0, 0}},
        CellCase{"MaskBits20And40AreIgnored", {0xE1, 5, 0x90, 7}, {5, 0, 0, 0, 0}, {0, 0, 0, 0, 7}},
        CellCase{"PlainCellWithNoteZeroReadsFourMore",
                 {0, 3, 0x40, 0x0C, 0x20, 0x81, 60},
                 {0, 3, 0x40, 0x0C, 0x20},
                 {60, 0, 0, 0, 0}},
        CellCase{"KeyOff", {0x81, 97, 97, 1, 0, 0, 0}, {KEY_OFF, 0, 0, 0, 0}, {KEY_OFF, 1, 0, 0, 0}},
        CellCase{"Instrument128StaysAnd129IsNone", {0x82, 128, 0x82, 129}, {0, 128, 0, 0, 0}, {0, 0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Sixteen samples all load into real Samples, none of them the shared silent_sample. A seventeenth
// makes the whole load fail, and the stream is still closed once.
TEST(XmLoader, SixteenSamplesLoadAndSeventeenFail) {
    XmModule module = two_channel_module();
    XmInstrument& instrument = module.instruments.emplace_back();
    instrument.samples.assign(16, XmSample{.pcm = {1, 2}});
    SongPtr song = load_module(module);
    ASSERT_TRUE(song);
    EXPECT_EQ(records_of(song).instruments[0].sample_count, 16);
    for (Sample* sample : records_of(song).instruments[0].samples) EXPECT_NE(sample, &silent_sample);

    module.instruments[0].samples.push_back(XmSample{.pcm = {3}});
    EXPECT_FALSE(load_module(module));
    EXPECT_EQ(memory_stream_close_count(), 1);
}

// For each of these header sizes, an instrument with no samples is followed by its neighbours at
// the right place. Every one of its 16 slots is silent_sample. Instrument 1's 8-bit frames are
// widened by 256, so 9 loads as 2,304, and its slots 1 to 15 stay silent.
TEST(XmLoader, InstrumentWithoutSamplesContinuesAtItsHeaderEnd) {
    for (uint32_t header_size : {29u, 40u, 263u}) {
        XmModule module = two_channel_module();
        module.instruments.resize(3);
        module.instruments[0].header_size = header_size;
        module.instruments[1].samples.push_back(XmSample{.pcm = {7, 8, 9}, .volume = 33});
        SongPtr song = load_module(module);
        ASSERT_TRUE(song) << header_size;
        EXPECT_EQ(records_of(song).instruments[0].sample_count, 0);
        for (Sample* sample : records_of(song).instruments[0].samples) EXPECT_EQ(sample, &silent_sample);
        EXPECT_EQ(records_of(song).instruments[1].sample_count, 1);
        EXPECT_EQ(records_of(song).instruments[1].samples[0]->volume, 33);
        EXPECT_EQ(records_of(song).instruments[1].samples[0]->data[2], 9 * 256);
        for (int j = 1; j < 16; ++j) EXPECT_EQ(records_of(song).instruments[1].samples[j], &silent_sample);
        EXPECT_EQ(records_of(song).instruments[2].sample_count, 0);
    }
}

TEST(XmLoader, InstrumentHeaderFields) {
    XmModule module = with_sample(XmSample{.pcm = {1}});
    XmInstrument& instrument = module.instruments[0];
    instrument.sample_map[0] = 0;
    instrument.sample_map[95] = 15;
    instrument.volume_envelope = {.points = {{0, 64}, {4, 32}, {9, 0}},
                                  .sustain = 1,
                                  .loop_start = 0,
                                  .loop_end = 2,
                                  .flags = XM_ENVELOPE_ON | XM_ENVELOPE_SUSTAIN | XM_ENVELOPE_LOOP};
    instrument.panning_envelope = {.points = {{0, 32}}, .flags = XM_ENVELOPE_ON};
    instrument.vibrato_type = 1;
    instrument.vibrato_sweep = 2;
    instrument.vibrato_depth = 3;
    instrument.vibrato_rate = 4;
    SongPtr song = load_module(module);
    ASSERT_TRUE(song);
    const Instrument& loaded = records_of(song).instruments[0];
    EXPECT_EQ(loaded.sample_map[95], 15);
    EXPECT_EQ(loaded.volume_point_count, 3);
    EXPECT_EQ(loaded.volume_envelope[1].position, 4);
    EXPECT_EQ(loaded.volume_envelope[1].value, 32);
    EXPECT_EQ(loaded.volume_sustain, 1);
    EXPECT_EQ(loaded.volume_loop_end, 2);
    // The XM_ envelope flags are carried over to the matching ENVELOPE_ flags.
    EXPECT_EQ(loaded.volume_envelope_flags, ENVELOPE_ON | ENVELOPE_SUSTAIN | ENVELOPE_LOOP);
    EXPECT_EQ(loaded.panning_point_count, 1);
    EXPECT_EQ(loaded.panning_envelope_flags, 0);  // fewer than two points
    EXPECT_EQ(loaded.vibrato_type, 1);
    EXPECT_EQ(loaded.vibrato_sweep, 2);
    EXPECT_EQ(loaded.vibrato_depth, 3);
    EXPECT_EQ(loaded.vibrato_rate, 4);
}

// The file's fadeout is doubled and kept in 16 bits. So 128 becomes 256, 32,769 becomes 65,538 and
// wraps to 2, 65,535 wraps to 65,534, and 0 stays 0.
TEST(XmLoader, FadeoutIsDoubledInSixteenBits) {
    struct Case {
        uint16_t file;
        uint16_t loaded;
    };
    for (Case c : {Case{128, 256}, Case{32769, 2}, Case{0, 0}, Case{65535, 65534}}) {
        XmModule module = with_sample(XmSample{.pcm = {1}});
        module.instruments[0].fadeout = c.file;
        SongPtr song = load_module(module);
        ASSERT_TRUE(song);
        EXPECT_EQ(records_of(song).instruments[0].fadeout, c.loaded) << c.file;
    }
}

// The expected length, loop start and loop length are in frames; loop_mode is the loaded loop
// mode.
struct SampleHeaderCase {
    const char* name;
    XmSample sample;
    uint32_t length;
    uint32_t loop_start;
    uint32_t loop_length;
    uint8_t loop_mode;
};

void PrintTo(const SampleHeaderCase& c, std::ostream* out) { *out << c.name; }

class SampleHeaders : public ::testing::TestWithParam<SampleHeaderCase> {};

TEST_P(SampleHeaders, LoopPointsInFrames) {
    const SampleHeaderCase& c = GetParam();
    SongPtr song = load_module(with_sample(c.sample));
    ASSERT_TRUE(song);
    const Sample& sample = first_sample(song);
    EXPECT_EQ(sample.length, c.length);
    EXPECT_EQ(sample.loop_start, c.loop_start);
    EXPECT_EQ(sample.loop_length, c.loop_length);
    EXPECT_EQ(sample.loop_mode, c.loop_mode);
    // data is null exactly when the sample has no frames.
    EXPECT_EQ(sample.data == nullptr, c.length == 0);
}

// Every case that ends with the loop off reports loop start 0 and loop length equal to the whole
// length. A one-byte loop in a 16-bit sample is less than one frame, so it is off. Type 3 sets
// both loop bits and gives ping-pong. A forward loop of length 0 is off. With no loop bit set, the
// file's loop points are ignored.
INSTANTIATE_TEST_SUITE_P(
    Loops, SampleHeaders,
    ::testing::Values(
        SampleHeaderCase{"SixteenBitBytesToFrames",
                         {.pcm = std::vector<int16_t>(4647), .sixteen_bit = true},
                         4647,
                         0,
                         4647,
                         LOOP_OFF},
        SampleHeaderCase{"SixteenBitLoopOfOneByteIsOff",
                         {.pcm = std::vector<int16_t>(10),
                          .sixteen_bit = true,
                          .loop = XmLoop::forward,
                          .loop_start_bytes = 4,
                          .loop_length_bytes = 1},
                         10,
                         0,
                         10,
                         LOOP_OFF},
        SampleHeaderCase{"BothLoopBitsArePingPong",
                         {.pcm = std::vector<int16_t>(10), .loop_start = 2, .loop_length = 5, .type = 3},
                         10,
                         2,
                         5,
                         LOOP_PINGPONG},
        SampleHeaderCase{"ForwardLoopOfLengthZeroIsOff",
                         {.pcm = std::vector<int16_t>(10), .loop = XmLoop::forward, .loop_start = 4, .loop_length = 0},
                         10,
                         0,
                         10,
                         LOOP_OFF},
        SampleHeaderCase{"ForwardLoop",
                         {.pcm = std::vector<int16_t>(10),
                          .sixteen_bit = true,
                          .loop = XmLoop::forward,
                          .loop_start = 3,
                          .loop_length = 7},
                         10,
                         3,
                         7,
                         LOOP_FORWARD},
        SampleHeaderCase{"NoLoopIgnoresTheFileLoopPoints",
                         {.pcm = std::vector<int16_t>(10), .loop_start = 3, .loop_length = 2},
                         10,
                         0,
                         10,
                         LOOP_OFF},
        SampleHeaderCase{
            "EmptySample", {.loop = XmLoop::forward, .loop_start = 0, .loop_length = 0}, 0, 0, 0, LOOP_OFF}),
    [](const auto& info) { return std::string(info.param.name); });

// The 8-bit sample keeps its signed finetune and relative note and its panning of 255. Its frames
// are widened to 16 bits. The second sample has no frames, so it has no data, although its header
// gives a loop length.
TEST(XmLoader, SampleDefaultsAndWidths) {
    XmModule module =
        with_sample(XmSample{.pcm = {1}, .volume = 40, .finetune = -16, .panning = 255, .relative_note = -12});
    module.instruments[0].samples.push_back(XmSample{.loop_length_bytes = 8, .type = 0x11});
    SongPtr song = load_module(module);
    ASSERT_TRUE(song);
    const Sample& sample = first_sample(song);
    EXPECT_EQ(sample.volume, 40);
    EXPECT_EQ(sample.finetune, -16);
    EXPECT_EQ(sample.panning, 255);
    EXPECT_EQ(sample.relative_note, -12);
    EXPECT_EQ(sample.bits, 16);                                       // widened
    EXPECT_EQ(records_of(song).instruments[0].samples[1]->bits, 16);  // no data: the width as read
    EXPECT_EQ(records_of(song).instruments[0].samples[1]->data, nullptr);
}

// The deltas sum in 8 bits: 10, then 10 + 246 = 256 wraps to 0, then 0 + 5 = 5. Each result is
// widened by 256, giving 2,560, 0 and 1,280.
TEST(XmLoader, EightBitDeltasDecodeWithWrapAround) {
    SongPtr song = load_module(with_sample(XmSample{.length_bytes = 3, .data = std::vector<uint8_t>{10, 246, 5}}));
    ASSERT_TRUE(song);
    const Sample& sample = first_sample(song);
    EXPECT_EQ(sample.data[0], 2560);
    EXPECT_EQ(sample.data[1], 0);
    EXPECT_EQ(sample.data[2], 1280);
}

TEST(XmLoader, SixteenBitDeltasWrapAround) {
    // 30000, then +10000 wraps to -25536, then -1.
    SongPtr song = load_module(with_sample(XmSample{
        .sixteen_bit = true, .length_bytes = 6, .data = std::vector<uint8_t>{0x30, 0x75, 0x10, 0x27, 0xFF, 0xFF}}));
    ASSERT_TRUE(song);
    const Sample& sample = first_sample(song);
    // Each delta is a little-endian byte pair: 0x7530 is 30,000, 0x2710 is 10,000 and 0xFFFF is
    // -1.
    EXPECT_EQ(sample.data[0], 30000);
    EXPECT_EQ(sample.data[1], -25536);
    EXPECT_EQ(sample.data[2], -25537);
}

// guard_index is the loop's end frame; guard is the value expected there.
struct GuardCase {
    const char* name;
    XmSample sample;
    uint32_t guard_index;
    int16_t guard;
};

void PrintTo(const GuardCase& c, std::ostream* out) { *out << c.name; }

class GuardFrames : public ::testing::TestWithParam<GuardCase> {};

// data holds length plus SAMPLE_SPARE_FRAMES entries. The entry at the loop end copies the frame
// the mixer reads next, and every entry after it is zero.
TEST_P(GuardFrames, CopyTheFrameTheMixerReadsNext) {
    const GuardCase& c = GetParam();
    SongPtr song = load_module(with_sample(c.sample));
    ASSERT_TRUE(song);
    const Sample& sample = first_sample(song);
    EXPECT_EQ(sample.loop_start + sample.loop_length, c.guard_index);
    EXPECT_EQ(sample.data[c.guard_index], c.guard);
    for (uint32_t k = c.guard_index + 1; k < sample.length + SAMPLE_SPARE_FRAMES; ++k) EXPECT_EQ(sample.data[k], 0);
}

// With no loop, the loop spans the whole sample, so frame 3 copies frame 0 (100). A forward loop
// over frames 1 to 2 copies its start (200). A ping-pong loop turns back, so it copies its last
// frame (300). The 8-bit -3 is widened to -768.
INSTANTIATE_TEST_SUITE_P(Loops, GuardFrames,
                         ::testing::Values(GuardCase{"NoLoop", {.pcm = {100, 200, 300}, .sixteen_bit = true}, 3, 100},
                                           GuardCase{"Forward",
                                                     {.pcm = {100, 200, 300, 400},
                                                      .sixteen_bit = true,
                                                      .loop = XmLoop::forward,
                                                      .loop_start = 1,
                                                      .loop_length = 2},
                                                     3,
                                                     200},
                                           GuardCase{"PingPong",
                                                     {.pcm = {100, 200, 300, 400},
                                                      .sixteen_bit = true,
                                                      .loop = XmLoop::pingpong,
                                                      .loop_start = 1,
                                                      .loop_length = 2},
                                                     3,
                                                     300},
                                           GuardCase{"EightBitNoLoop", {.pcm = {-3, 5}}, 2, -3 * 256}),
                         [](const auto& info) { return std::string(info.param.name); });

// One entry per call of the sample reader; buffer_was_zero records whether the buffer arrived all
// zero.
struct ReaderCall {
    int32_t byte_count;
    int32_t bits;
    int32_t instrument_index;
    int32_t sample_index;
    bool buffer_was_zero;
};
std::vector<ReaderCall> reader_calls;

int reader_user;
int wrong_users = 0;

// Records the call, then fills the buffer with bytes 1, 2, 3 and so on. The values the loader
// stores therefore show directly whether it decoded them further.
void plain_pcm_reader(void* user, void* buffer, int32_t byte_count, int32_t bits, int32_t instrument_index,
                      int32_t sample_index) {
    wrong_users += user != &reader_user;
    auto* bytes = static_cast<uint8_t*>(buffer);
    bool zero = true;
    for (int32_t k = 0; k < byte_count; ++k) zero = zero && bytes[k] == 0;
    reader_calls.push_back({byte_count, bits, instrument_index, sample_index, zero});
    for (int32_t k = 0; k < byte_count; ++k) bytes[k] = static_cast<uint8_t>(k + 1);
}

// Four sample headers but only three calls: the empty sample gets no call. The byte counts are
// frames times bytes per frame: three 8-bit frames give 3, and two 16-bit frames give 4.
TEST(XmLoader, SampleReaderSuppliesPlainPcmInFileOrder) {
    reader_calls.clear();
    wrong_users = 0;
    XmModule module = two_channel_module();
    module.instruments.resize(2);
    module.instruments[0].samples = {XmSample{.pcm = {9, 9, 9}}, XmSample{}};
    module.instruments[1].samples = {
        XmSample{.pcm = {9, 9}, .sixteen_bit = true, .loop = XmLoop::pingpong, .loop_start = 0, .loop_length = 2}};
    module.instruments.emplace_back().samples = {XmSample{.pcm = {5}, .volume = 17}};
    SongPtr song = load_module(module, plain_pcm_reader, &reader_user);
    ASSERT_TRUE(song);
    ASSERT_EQ(reader_calls.size(), 3u);
    EXPECT_EQ(wrong_users, 0) << "the stream's user pointer comes with every sample";
    EXPECT_EQ(reader_calls[0].byte_count, 3);
    EXPECT_EQ(reader_calls[0].bits, 8);
    EXPECT_EQ(reader_calls[0].instrument_index, 0);
    EXPECT_EQ(reader_calls[0].sample_index, 0);
    EXPECT_EQ(reader_calls[1].byte_count, 4);
    EXPECT_EQ(reader_calls[1].bits, 16);
    EXPECT_EQ(reader_calls[1].instrument_index, 1);
    EXPECT_EQ(reader_calls[1].sample_index, 0);
    EXPECT_EQ(reader_calls[2].instrument_index, 2);
    for (const ReaderCall& call : reader_calls) EXPECT_TRUE(call.buffer_was_zero);

    // No delta decoding of what the reader gave; the file's bytes were skipped.
    const Sample& eight = *records_of(song).instruments[0].samples[0];
    // The reader's bytes 1 and 3 are only widened, to 256 and 768.
    EXPECT_EQ(eight.data[0], 1 * 256);
    EXPECT_EQ(eight.data[2], 3 * 256);
    EXPECT_EQ(eight.data[3], 1 * 256);  // guard
    const Sample& sixteen = *records_of(song).instruments[1].samples[0];
    // The bytes 1, 2 and 3, 4 form little-endian frames 0x0201 and 0x0403.
    EXPECT_EQ(sixteen.data[0], 0x0201);
    EXPECT_EQ(sixteen.data[1], 0x0403);
    EXPECT_EQ(sixteen.data[2], 0x0403);  // ping-pong guard
    // The header fields still come from the file, and the third instrument is found after the
    // skipped sample bytes of the first two.
    EXPECT_EQ(records_of(song).instruments[2].samples[0]->volume, 17);
}

// A stream that positions only from the start or from where it stands, which is all the loader
// may ask of the callbacks. The memory stream's handles are resource stream records.
void seek_without_end(void*, void* handle, int32_t offset, int32_t mode) {
    // Requests relative to the end are dropped and leave the position unchanged, so a load that
    // relied on one would go wrong.
    if (mode != REEL_SEEK_END) res_seek(handle, offset, mode);
}

TEST(XmLoader, NeedsNoSeekToTheEnd) {
    XmModule module = two_channel_module();
    module.instruments.emplace_back().samples = {XmSample{.pcm = {100, 200, 300}, .sixteen_bit = true},
                                                 XmSample{.pcm = {-3, 5}}};
    use_memory_stream(write_xm(module));
    // The record reads the bytes handed to use_memory_stream; only its seek is replaced. The load
    // below passes no report.
    reel_stream stream = memory_stream();
    stream.seek = seek_without_end;
    SongPtr song(reel_song_load(&stream, "memory.xm", nullptr));
    ASSERT_TRUE(song);
    // Both the 16-bit and the 8-bit sample load whole when no end-relative seek is available.
    EXPECT_EQ(records_of(song).instruments[0].samples[0]->data[2], 300);
    EXPECT_EQ(records_of(song).instruments[0].samples[1]->data[1], 5 * 256);
}

}  // namespace
