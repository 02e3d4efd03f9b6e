// Header values at and beyond every limit the loader reads: each module either fails to load or
// loads with values the engine can take, and then plays three seconds through the block fill
// without fault (the sanitizer builds check every access).
#include <gtest/gtest.h>

#include <functional>

#include "tests/song/damaged_support.h"
#include "tests/support/memory_stream.h"

namespace {

using namespace reel;

constexpr int BLOCKS_PLAYED = 150;  // 3 s at 44,100 Hz

// loads and fails each require one result; either accepts both and checks the Song only when it
// did load.
enum class Outcome { loads, fails, either };

// One header edit with its expected outcome; `name` becomes the test's suffix and is what PrintTo
// shows.
struct LimitCase {
    const char* name;
    // Runs on the default module before any notes are written, so it can change the channel and
    // row counts that write_notes then follows.
    std::function<void(XmModule&)> set;
    Outcome outcome;
};

// Lets gtest print a failing parameter by its name instead of as raw bytes.
void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

// Notes on every row, on a different channel each row, after the case has set the sizes.
void write_notes(XmModule& module) {
    // With no channels there is no cell to write, and row % module.channels would divide by zero.
    if (module.channels == 0) return;
    for (size_t p = 0; p < module.patterns.size(); ++p) {
        XmPattern& pattern = module.patterns[p];
        // Cells are rebuilt from empty so that they follow the channel and row counts the case
        // left.
        pattern.cells.clear();
        // Only the first 64 rows at most get notes, however many rows the pattern has.
        for (int row = 0; row < std::min<int>(pattern.rows, 64); ++row) {
            // Row r puts its note on channel r % channels: on 4 channels row 5 gets note 35 on
            // channel 1, and row 7, like every row with r % 8 == 7, gets note 97.
            module.cell(static_cast<int>(p), row, row % module.channels) = {
                .note = static_cast<uint8_t>(row % 8 == 7 ? 97 : 30 + row % 40), .instrument = 1};
        }
    }
}

// Defaults first, then the case's edit, then notes, since write_notes reads the edited sizes; the
// 8-row pattern 0 plays at orders 0 and 2.
XmModule limit_module(const LimitCase& c) {
    XmModule module;
    module.channels = 4;
    module.orders = {0, 1, 0};
    module.patterns = {XmPattern{.rows = 8}, XmPattern{.rows = 4}};
    module.instruments = {enveloped_instrument()};
    c.set(module);
    write_notes(module);
    return module;
}

// Instrument 1's first sample from enveloped_instrument: 8-bit, 32 frames, with a forward loop
// from frame 8 for 16 frames.
XmSample& first_sample(XmModule& m) { return m.instruments[0].samples[0]; }

// The five-point volume envelope, with sustain at point 2 and a loop from point 1 to point 3 until
// a case changes it.
XmEnvelope& volume_envelope(XmModule& m) { return m.instruments[0].volume_envelope; }

class Limits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(Limits, LoadSafelyOrFailAndPlay) {
    SongPtr song = load_module(limit_module(GetParam()));
    // The stream must have been closed exactly once, whether the load succeeded or failed.
    ASSERT_EQ(memory_stream_close_count(), 1);
    if (GetParam().outcome == Outcome::fails) {
        EXPECT_FALSE(song);
    }
    if (GetParam().outcome == Outcome::loads) {
        EXPECT_TRUE(song);
    }
    // A failed load, whether expected or allowed, ends the case here.
    if (!song) return;
    // A Song that loaded must keep every bound the engine indexes by, even when its header went
    // past the limits.
    ASSERT_EQ(song_violation(records_of(song)), "");
    // The count of nonzero values is ignored; the run only has to finish without fault.
    play_blocks(song.get(), BLOCKS_PLAYED);
}

// The last lambda turns each case's name into the test name, such as
// Header/Limits.LoadSafelyOrFailAndPlay/Channels257.
INSTANTIATE_TEST_SUITE_P(
    Header, Limits,
    ::testing::Values(
        LimitCase{"Channels0", [](XmModule& m) { m.channels = 0; }, Outcome::fails},
        LimitCase{"Channels1", [](XmModule& m) { m.channels = 1; }, Outcome::loads},
        LimitCase{"Channels256", [](XmModule& m) { m.channels = 256; }, Outcome::loads},
        LimitCase{"Channels257", [](XmModule& m) { m.channels = 257; }, Outcome::fails},
        LimitCase{"Channels65535", [](XmModule& m) { m.channels = 65535; }, Outcome::fails},
        LimitCase{"Rows0", [](XmModule& m) { m.patterns[1].rows = 0; }, Outcome::loads},
        LimitCase{"Rows1", [](XmModule& m) { m.patterns[1].rows = 1; }, Outcome::loads},
        LimitCase{"Rows256", [](XmModule& m) { m.patterns[1].rows = 256; }, Outcome::loads},
        // The most cells whose packed data a pattern header can size: a byte a cell at least, in a
        // 16-bit size (256 rows on 256 channels would need 65,536 bytes).
        LimitCase{"Rows256On255Channels",
                  [](XmModule& m) {
                      // 255 channels times 256 rows is 65,280 cells, within the 65,535 bytes a
                      // 16-bit size can count at one byte a cell.
                      m.channels = 255;
                      // Pattern 0 is the one played at orders 0 and 2.
                      m.patterns[0].rows = 256;
                  },
                  Outcome::loads},
        LimitCase{"Rows257", [](XmModule& m) { m.patterns[1].rows = 257; }, Outcome::fails},
        LimitCase{"Rows65535", [](XmModule& m) { m.patterns[1].rows = 65535; }, Outcome::fails},
        LimitCase{"SongLength0", [](XmModule& m) { m.song_length = 0; }, Outcome::loads},
        LimitCase{"SongLength256", [](XmModule& m) { m.orders.assign(256, 1); }, Outcome::loads},
        LimitCase{"SongLength257",
                  [](XmModule& m) {
                      // All 256 order entries name pattern 0, and then the header claims one entry
                      // more than that.
                      m.orders.assign(256, 0);
                      m.song_length = 257;
                  },
                  Outcome::loads},
        LimitCase{"SongLength65535", [](XmModule& m) { m.song_length = 65535; }, Outcome::loads},
        LimitCase{"RestartAtTheSongLength", [](XmModule& m) { m.restart_position = 3; }, Outcome::loads},
        LimitCase{"Restart65535", [](XmModule& m) { m.restart_position = 65535; }, Outcome::loads},
        LimitCase{"OrderNamesPattern255", [](XmModule& m) { m.orders = {0, 255}; }, Outcome::loads},
        LimitCase{"Patterns256", [](XmModule& m) { m.patterns.resize(256, XmPattern{.rows = 1}); }, Outcome::loads},
        LimitCase{"Patterns257", [](XmModule& m) { m.patterns.resize(257, XmPattern{.rows = 1}); }, Outcome::fails},
        LimitCase{"Bpm0", [](XmModule& m) { m.bpm = 0; }, Outcome::loads},
        LimitCase{"Bpm1", [](XmModule& m) { m.bpm = 1; }, Outcome::loads},
        LimitCase{"Bpm65535", [](XmModule& m) { m.bpm = 65535; }, Outcome::loads},
        LimitCase{"Speed0", [](XmModule& m) { m.speed = 0; }, Outcome::loads},
        LimitCase{"Speed65535", [](XmModule& m) { m.speed = 65535; }, Outcome::loads},
        LimitCase{"InstrumentCount0", [](XmModule& m) { m.instrument_count = 0; }, Outcome::loads},
        LimitCase{"InstrumentCountNegative", [](XmModule& m) { m.instrument_count = 0x8000; }, Outcome::loads},
        LimitCase{"Samples16",
                  [](XmModule& m) { m.instruments[0].samples.resize(16, XmSample{.pcm = {1, 2, 3}}); },
                  Outcome::loads},
        LimitCase{"Samples17", [](XmModule& m) { m.instruments[0].samples.resize(17); }, Outcome::fails},
        LimitCase{"EnvelopePoints12",
                  [](XmModule& m) {
                      // Twelve points at positions 0, 3, up to 33, with values 0, 5, up to 55.
                      volume_envelope(m).points.clear();
                      for (uint16_t k = 0; k < 12; ++k) volume_envelope(m).points.push_back({uint16_t(3 * k), uint16_t(k * 5)});
                  },
                  Outcome::loads},
        LimitCase{"EnvelopePoints13", [](XmModule& m) { volume_envelope(m).point_count = 13; }, Outcome::loads},
        LimitCase{"EnvelopePoints255",
                  [](XmModule& m) {
                      // Both counts claim 255 while the point lists keep their 5 and 3 points.
                      volume_envelope(m).point_count = 255;
                      m.instruments[0].panning_envelope.point_count = 255;
                  },
                  Outcome::loads},
        LimitCase{"EnvelopeIndices12",
                  [](XmModule& m) {
                      // All three indices are 12 while the volume envelope holds five points.
                      volume_envelope(m).sustain = 12;
                      volume_envelope(m).loop_start = 12;
                      volume_envelope(m).loop_end = 12;
                  },
                  Outcome::loads},
        LimitCase{"EnvelopeIndices255WithFullEnvelope",
                  [](XmModule& m) {
                      // The count claims 12 points for a five-point list; loop_end 11 is the last
                      // of those 12, while sustain and loop_start lie far past them.
                      volume_envelope(m).point_count = 12;
                      volume_envelope(m).sustain = 255;
                      volume_envelope(m).loop_start = 255;
                      volume_envelope(m).loop_end = 11;
                  },
                  Outcome::loads},
        LimitCase{"EnvelopeLoopBackwards",
                  [](XmModule& m) {
                      // The loop start, point 4, lies after the loop end, point 1.
                      volume_envelope(m).loop_start = 4;
                      volume_envelope(m).loop_end = 1;
                  },
                  Outcome::loads},
        LimitCase{"EnvelopePositionsFallingBack",
                  [](XmModule& m) { volume_envelope(m).points = {{0, 64}, {20, 10}, {5, 64}, {65535, 0}}; },
                  Outcome::loads},
        LimitCase{"LoopStartAtTheEnd", [](XmModule& m) { first_sample(m).loop_start = 32; }, Outcome::loads},
        LimitCase{"LoopStartBeyondTheSample",
                  [](XmModule& m) { first_sample(m).loop_start_bytes = 0xFFFFFFFF; }, Outcome::loads},
        LimitCase{"LoopLengthBeyondTheSample", [](XmModule& m) { first_sample(m).loop_length = 1000; },
                  Outcome::loads},
        LimitCase{"LoopEndOverflowing",
                  [](XmModule& m) {
                      // The loop's end, 4 + 0xFFFFFFFE = 0x100000002, does not fit in 32 bits and
                      // wraps to 2 there.
                      first_sample(m).loop_start = 4;
                      first_sample(m).loop_length_bytes = 0xFFFFFFFE;
                  },
                  Outcome::loads},
        LimitCase{"PingPongLoopOfOneFrame",
                  [](XmModule& m) {
                      // A ping-pong loop over the last frame alone, frame 31 of 32.
                      first_sample(m).loop = XmLoop::pingpong;
                      first_sample(m).loop_start = 31;
                      first_sample(m).loop_length = 1;
                  },
                  Outcome::loads},
        LimitCase{"SixteenBitLoopOfOneByte",
                  [](XmModule& m) {
                      // Sample 1 is the 16-bit one, so a start of 3 bytes and a length of 1 byte
                      // each split a two-byte frame.
                      XmSample& sample = m.instruments[0].samples[1];
                      sample.loop_start_bytes = 3;
                      sample.loop_length_bytes = 1;
                  },
                  Outcome::loads},
        LimitCase{"BothLoopBitsAndUnknownTypeBits", [](XmModule& m) { first_sample(m).type = 0xFF; },
                  Outcome::loads},
        LimitCase{"SampleOfOneFrame", [](XmModule& m) { first_sample(m) = XmSample{.pcm = {100}, .loop = XmLoop::forward, .loop_length = 1}; },
                  Outcome::loads},
        LimitCase{"SampleLengthBeyondTheFile", [](XmModule& m) { first_sample(m).length_bytes = 0x7FFFFFFF; },
                  Outcome::loads},
        LimitCase{"SampleMapBeyondTheSamples",
                  [](XmModule& m) { m.instruments[0].sample_map.fill(255); }, Outcome::loads},
        // The sample headers are then read from the instrument's own header.
        LimitCase{"InstrumentHeaderSizeZero", [](XmModule& m) { m.instruments[0].header_size = 0; },
                  Outcome::either},
        LimitCase{"RelativeNoteAndFinetuneExtremes",
                  [](XmModule& m) {
                      // relative_note and finetune at the ends of a signed byte, 127 and -128.
                      first_sample(m).relative_note = 127;
                      first_sample(m).finetune = -128;
                      m.instruments[0].samples[1].relative_note = -128;
                  },
                  Outcome::loads}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
