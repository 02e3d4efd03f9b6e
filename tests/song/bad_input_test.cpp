// Damaged and hostile files: each either fails to load or loads clamped to values that the
// engine can take. Run under the sanitizers, these also show that nothing reads or writes out of
// bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <reel/reel.h>
#include "records/records.h"
#include "tests/song/damaged_support.h"
#include "tests/support/memory_stream.h"

namespace {

using namespace reel;

// Every test damages this two-channel song of two patterns and three instruments: pattern 1 is
// stored unpacked, instrument 1 has an enveloped 8-bit sample, an empty one and a 16-bit one,
// instrument 2 has none, and instrument 3 has one four-frame sample with a forward loop.
XmModule sound_module() {
    XmModule module;
    module.channels = 2;
    module.orders = {0, 1};
    module.patterns = {XmPattern{.rows = 2}, XmPattern{.rows = 3}};
    // Cells are addressed as pattern, row, channel; loaded cells sit at row * channels + channel,
    // so cells[2 * 2 + 1] below is row 2, channel 1.
    module.cell(0, 1, 0) = {.note = 49, .instrument = 1, .volume = 0x30, .effect = 0x0C, .param = 0x20};
    // Note 97 loads as KEY_OFF, which the checks below look for.
    module.cell(1, 2, 1) = {.note = 97};
    module.patterns[1].packed = false;
    XmInstrument& instrument = module.instruments.emplace_back();
    instrument.volume_envelope = {.points = {{0, 64}, {8, 0}}, .flags = XM_ENVELOPE_ON};
    instrument.samples = {XmSample{.pcm = {1, 2, 3}}, XmSample{}, XmSample{.pcm = {-5, 5}, .sixteen_bit = true}};
    module.instruments.emplace_back();
    module.instruments.emplace_back().samples = {
        XmSample{.pcm = {7, 7, 7, 7}, .loop = XmLoop::forward, .loop_start = 1, .loop_length = 2}};
    return module;
}

// Looks up a loaded sample by zero-based instrument and slot indices.
const Sample& sample(const Song& song, int instrument, int index) {
    return *song.instruments[instrument].samples[index];
}

constexpr size_t SONG_HEADER_BYTES = 336;  // up to the end of the order table

// A cut inside the song header fails with its reason; any later cut loads, and says what is
// missing unless nothing is.
TEST(BadInput, TruncationsFailInsideTheSongHeaderAndLoadWithAWarningAfterIt) {
    const std::vector<uint8_t> bytes = write_xm(sound_module());
    // Every length from empty to the whole file is tried, so the data gets cut at each boundary
    // between header, patterns, instruments and samples.
    for (size_t size = 0; size <= bytes.size(); ++size) {
        use_memory_stream({bytes.begin(), bytes.begin() + static_cast<long>(size)});
        reel_load_report report;
        SongPtr song(load_through_memory_stream("cut.xm", &report));
        // The stream is closed exactly once per load, whether the load succeeded or failed.
        ASSERT_EQ(memory_stream_close_count(), 1) << size;
        // The first 17 bytes are the signature, as the SignatureWithoutItsSpace case below shows
        // by changing its last character; a shorter file cannot be recognised as XM.
        if (size < 17) {
            EXPECT_EQ(report.error, REEL_LOAD_NOT_XM) << size;
            EXPECT_STREQ(report.reason, "not an XM module") << size;
        } else if (size < SONG_HEADER_BYTES) {
            EXPECT_EQ(report.error, REEL_LOAD_HEADER_TRUNCATED) << size;
            EXPECT_STREQ(report.reason, "the data ends inside the song header") << size;
        } else {
            ASSERT_TRUE(song) << size << ": " << report.reason;
            EXPECT_EQ(report.error, REEL_LOAD_OK);
            EXPECT_STREQ(report.reason, "");
            // Only the uncut file loads with an empty warning; every cut past the header says what
            // is missing.
            EXPECT_EQ(report.warning[0] == '\0', size == bytes.size()) << size << ": " << report.warning;
        }
        // A song comes back exactly when the report's error is REEL_LOAD_OK.
        EXPECT_EQ(song == nullptr, report.error != REEL_LOAD_OK) << size;
    }
}

// One kind of damage that makes the load fail, with the error code and exact reason text it must
// produce.
struct FailCase {
    const char* name;
    std::function<void(XmModule&)> damage;
    reel_load_error error;
    const char* reason;
};

void PrintTo(const FailCase& c, std::ostream* out) { *out << c.name; }

class RefusedModules : public ::testing::TestWithParam<FailCase> {};

TEST_P(RefusedModules, FailToLoadAndSayWhy) {
    XmModule module = sound_module();
    GetParam().damage(module);
    use_memory_stream(write_xm(module));
    reel_load_report report;
    // Each damaged file fails, its stream is still closed once, and both the error and the reason
    // must match exactly.
    EXPECT_FALSE(load_through_memory_stream("damaged.xm", &report));
    EXPECT_EQ(memory_stream_close_count(), 1);
    EXPECT_EQ(report.error, GetParam().error);
    EXPECT_STREQ(report.reason, GetParam().reason);
}

// Counts are read unsigned, so 0xFFFF is reported as 65535 channels, and the version word 0x0103
// as 1.03.
INSTANTIATE_TEST_SUITE_P(
    Damage, RefusedModules,
    ::testing::Values(FailCase{"NoChannels", [](XmModule& m) { m.channels = 0; }, REEL_LOAD_LIMIT,
                               "0 channels: the engine plays 1 to 256"},
                      FailCase{"MoreChannelsThanVoices", [](XmModule& m) { m.channels = 257; }, REEL_LOAD_LIMIT,
                               "257 channels: the engine plays 1 to 256"},
                      FailCase{"NegativeChannelCount", [](XmModule& m) { m.channels = 0xFFFF; }, REEL_LOAD_LIMIT,
                               "65535 channels: the engine plays 1 to 256"},
                      FailCase{"MorePatternsThanOrderEntriesCanName", [](XmModule& m) { m.pattern_count = 257; },
                               REEL_LOAD_LIMIT, "257 patterns: at most 256 can be played"},
                      FailCase{"MoreThan256Rows", [](XmModule& m) { m.patterns[1].rows = 257; }, REEL_LOAD_LIMIT,
                               "pattern 1 has 257 rows: at most 256 can be played"},
                      FailCase{"SeventeenSamples", [](XmModule& m) { m.instruments[2].samples.resize(17); },
                               REEL_LOAD_LIMIT, "instrument 3 has 17 samples: at most 16 can be played"},
                      FailCase{"SignatureWithoutItsSpace", [](XmModule& m) { m.signature = "Extended Module:_"; },
                               REEL_LOAD_NOT_XM, "not an XM module"},
                      FailCase{"OlderLayout", [](XmModule& m) { m.version = 0x0103; }, REEL_LOAD_UNSUPPORTED_VERSION,
                               "XM version 1.03 is not supported (1.04 is)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Data that ends early, or that a header places beyond the end: what is there loads, the rest is
// absent, and the warning names where the data ended.
struct MissingCase {
    const char* name;
    std::function<void(XmModule&)> damage;
    // The exact warning text the report must carry; check then inspects the loaded records.
    const char* warning;
    std::function<void(const Song&)> check;
};

void PrintTo(const MissingCase& c, std::ostream* out) { *out << c.name; }

class MissingData : public ::testing::TestWithParam<MissingCase> {};

// Loading must succeed despite the damage, and the warning must name where the data ended.
TEST_P(MissingData, LoadsWhatIsThereWithAWarning) {
    XmModule module = sound_module();
    GetParam().damage(module);
    use_memory_stream(write_xm(module));
    reel_load_report report;
    SongPtr song(load_through_memory_stream("damaged.xm", &report));
    ASSERT_TRUE(song) << report.reason;
    EXPECT_STREQ(report.warning, GetParam().warning);
    GetParam().check(records_of(song));
}

// True when the instrument reports no samples and every slot it holds has length zero; each slot
// is dereferenced, so even an empty instrument's slots must point at samples.
bool has_no_samples(const Instrument& instrument) {
    return instrument.sample_count == 0 && std::all_of(std::begin(instrument.samples), std::end(instrument.samples),
                                                       [](const Sample* s) { return s->length == 0; });
}

INSTANTIATE_TEST_SUITE_P(
    Damage, MissingData,
    ::testing::Values(
        MissingCase{"HeaderSizeBeyondAnyOffset", [](XmModule& m) { m.header_size = 0xFFFFFFF0; },
                    "the data ends in pattern 0 of 2: it and the later patterns are empty, and no instrument "
                    "has samples",
                    [](const Song& s) {
                        // Pattern 0, written with 2 rows, loads with 64 empty rows once its data
                        // lies past the end, and pattern 1 loses its key-off.
                        EXPECT_EQ(s.patterns[0].row_count, 64);
                        EXPECT_EQ(s.patterns[1].cells[2 * 2 + 1].note, 0);
                        for (int i = 0; i < 3; ++i) EXPECT_TRUE(has_no_samples(s.instruments[i])) << i;
                    }},
        MissingCase{"InstrumentHeaderSizeBeyondAnyOffset",
                    [](XmModule& m) { m.instruments[1].header_size = 0xFFFFFFF0; },
                    "the data ends in instrument 3 of 3: it and the later instruments have no samples",
                    [](const Song& s) {
                        // Instrument 1, read before the oversized header, keeps all three samples.
                        EXPECT_EQ(s.instruments[0].sample_count, 3);
                        EXPECT_TRUE(has_no_samples(s.instruments[2]));
                    }},
        MissingCase{"SampleLongerThanTheFile",
                    [](XmModule& m) { m.instruments[0].samples[0].length_bytes = 0x40000000; },
                    "the data ends in sample 0 of instrument 1: it is cut to 343 of 1073741824 frames, and later "
                    "samples have no data",
                    [](const Song& s) {
                        // Every byte after its header: the data of the later samples and instruments.
                        EXPECT_EQ(sample(s, 0, 0).length, 343u);
                        // An 8-bit value of 1 reads back as 256: 8-bit samples are widened by a
                        // factor of 256.
                        EXPECT_EQ(sample(s, 0, 0).data[0], 1 * 256);
                        EXPECT_EQ(sample(s, 0, 2).length, 0u);
                        EXPECT_TRUE(has_no_samples(s.instruments[2]));
                    }},
        MissingCase{"SampleLongerThanTheRestOfTheFile",
                    [](XmModule& m) { m.instruments[2].samples[0].length_bytes = 5; },
                    "the data ends in sample 0 of instrument 3: it is cut to 4 of 5 frames, and later samples "
                    "have no data",
                    [](const Song& s) {
                        // Cut to 4 frames, the loop from frame 1 of length 2 still fits, so it
                        // keeps ending at frame 3.
                        const Sample& cut = sample(s, 2, 0);
                        EXPECT_EQ(cut.length, 4u);
                        EXPECT_EQ(cut.loop_start + cut.loop_length, 3u);
                        EXPECT_EQ(cut.data[3], 7 * 256);
                    }},
        MissingCase{"MoreInstrumentsThanStored", [](XmModule& m) { m.instrument_count = 5; },
                    "the data ends in instrument 4 of 5: it and the later instruments have no samples",
                    [](const Song& s) {
                        // The claimed count of 5 is kept; instruments 4 and 5 exist without
                        // samples.
                        EXPECT_EQ(s.instrument_count, 5);
                        EXPECT_EQ(sample(s, 2, 0).length, 4u);
                        EXPECT_TRUE(has_no_samples(s.instruments[3]));
                        EXPECT_TRUE(has_no_samples(s.instruments[4]));
                    }},
        MissingCase{"PatternDataTooShortForItsCells",
                    [](XmModule& m) {
                        // A third pattern of 64 rows whose packed data is one note cell, 0x81 then
                        // 49, for its 128 cells; with no instruments after it, nothing else is
                        // read from past its end.
                        m.pattern_count = 3;
                        m.patterns.push_back(XmPattern{.rows = 64, .data = std::vector<uint8_t>{0x81, 49}});
                        m.patterns[2].cells.assign(64 * 2, XmCell{});
                        m.instruments.clear();
                        m.instrument_count = 0;
                    },
                    "pattern 2 of 3 is damaged: its cells need more than its 2 bytes of packed data, and those that "
                    "do not fit are empty",
                    [](const Song& s) {
                        EXPECT_EQ(s.patterns[2].row_count, 64);
                        EXPECT_EQ(s.patterns[2].cells[0].note, 49);
                        EXPECT_EQ(s.patterns[2].cells[1].note, 0);
                    }},
        // A damaged first byte (a packed cell with all five fields) makes the cells take more than
        // the stored data: what decoded before it stays, and the next pattern is read all the same.
        MissingCase{"DamagedBytePacksMoreThanTheData",
                    [](XmModule& m) { m.patterns[0].data = std::vector<uint8_t>{0x81, 49, 0x9F, 0x80, 0x80, 0x80}; },
                    "pattern 0 of 2 is damaged: its cells need more than its 6 bytes of packed data, and those that "
                    "do not fit are empty",
                    [](const Song& s) {
                        // The first two bytes give cell 0 note 49; 0x9F asks for five field bytes
                        // but only three follow, so cells 1 to 3 stay empty.
                        EXPECT_EQ(s.patterns[0].cells[0].note, 49);
                        for (int k = 1; k < 2 * 2; ++k) EXPECT_EQ(s.patterns[0].cells[k].note, 0) << k;
                        // Pattern 1 is read from where pattern 0's stored data ends, so its three
                        // rows and its key-off come through.
                        EXPECT_EQ(s.patterns[1].row_count, 3);
                        EXPECT_EQ(s.patterns[1].cells[2 * 2 + 1].note, KEY_OFF);
                        EXPECT_EQ(sample(s, 2, 0).length, 4u);
                    }},
        MissingCase{
            "PatternDataLongerThanItsCells",
            [](XmModule& m) { m.patterns[0].data = std::vector<uint8_t>{0x81, 49, 0x80, 0x80, 0x80, 0x83, 50}; },
            "pattern 0 of 2 is damaged: its cells take 5 of its 7 bytes of packed data, and the rest are "
            "skipped",
            [](const Song& s) {
                // The cells take 0x81 49 for cell 0 and one 0x80 each for cells 1 to 3, 5 bytes in
                // all, leaving 0x83 and 50 unread.
                EXPECT_EQ(s.patterns[0].cells[0].note, 49);
                EXPECT_EQ(s.patterns[0].cells[3].note, 0);
                EXPECT_EQ(s.patterns[1].row_count, 3);
                EXPECT_EQ(s.patterns[1].cells[2 * 2 + 1].note, KEY_OFF);
                EXPECT_EQ(sample(s, 2, 0).length, 4u);
            }}),
    [](const auto& info) { return std::string(info.param.name); });

// With 256 channels, cell 255 of row 0 belongs to the last voice, and its note must survive the
// load.
TEST(BadInput, AllVoicesMayBeUsed) {
    XmModule module = sound_module();
    module.channels = 256;
    module.patterns = {XmPattern{.rows = 1}, XmPattern{.rows = 1}};
    module.cell(1, 0, 255) = {.note = 1};
    SongPtr song = load_module(module);
    ASSERT_TRUE(song);
    EXPECT_EQ(records_of(song).patterns[1].cells[255].note, 1);
}

// One kind of damage that the loader accepts by clamping, with checks on the clamped records.
struct ClampCase {
    const char* name;
    std::function<void(XmModule&)> damage;
    std::function<void(const Song&)> check;
};

void PrintTo(const ClampCase& c, std::ostream* out) { *out << c.name; }

class ClampedModules : public ::testing::TestWithParam<ClampCase> {};

// Damaged headers still load; check inspects the values the loader clamped.
TEST_P(ClampedModules, LoadWithSafeValues) {
    XmModule module = sound_module();
    GetParam().damage(module);
    SongPtr song = load_module(module);
    ASSERT_TRUE(song);
    GetParam().check(records_of(song));
}

// 0x8000 and 0xFFFF are values that are negative when read as signed 16-bit; the song length and
// BPM cases show such values clamped to 1, like zero, and a restart position at or past the song
// length going back to 0.
INSTANTIATE_TEST_SUITE_P(
    Damage, ClampedModules,
    ::testing::Values(
        ClampCase{"SongLengthZero", [](XmModule& m) { m.song_length = 0; },
                  [](const Song& s) {
                      // A song length of 0 is raised to 1, and only the two stored patterns exist.
                      EXPECT_EQ(s.song_length, 1);
                      EXPECT_EQ(s.pattern_count, 2);
                  }},
        ClampCase{"SongLengthZeroNamingAMissingPattern",
                  [](XmModule& m) {
                      m.song_length = 0;
                      m.orders = {9};
                  },
                  [](const Song& s) {
                      // The one order names pattern 9, so the song gets patterns 0 to 9, with 64
                      // empty rows for each one not stored.
                      EXPECT_EQ(s.song_length, 1);
                      EXPECT_EQ(s.pattern_count, 10);
                      EXPECT_EQ(s.patterns[9].row_count, 64);
                  }},
        ClampCase{"NegativeSongLength", [](XmModule& m) { m.song_length = 0x8000; },
                  [](const Song& s) { EXPECT_EQ(s.song_length, 1); }},
        ClampCase{"SongLongerThanTheOrderTable",
                  [](XmModule& m) {
                      // 300 orders exceed the 256-entry table, so the length is cut to 256.
                      m.song_length = 300;
                      m.orders.assign(256, 1);
                  },
                  [](const Song& s) { EXPECT_EQ(s.song_length, 256); }},
        ClampCase{"RestartAtTheEnd", [](XmModule& m) { m.restart_position = 2; },
                  [](const Song& s) { EXPECT_EQ(s.restart_position, 0); }},
        ClampCase{"NegativeRestart", [](XmModule& m) { m.restart_position = 0xFFFF; },
                  [](const Song& s) { EXPECT_EQ(s.restart_position, 0); }},
        ClampCase{"RestartInsideStays", [](XmModule& m) { m.restart_position = 1; },
                  [](const Song& s) { EXPECT_EQ(s.restart_position, 1); }},
        ClampCase{"PatternWithoutRows", [](XmModule& m) { m.patterns[0] = XmPattern{.rows = 0}; },
                  [](const Song& s) {
                      // A pattern stored with 0 rows loads as 64 empty rows, and pattern 1 after
                      // it is read unharmed.
                      EXPECT_EQ(s.patterns[0].row_count, 64);
                      for (int k = 0; k < 64 * 2; ++k) ASSERT_EQ(s.patterns[0].cells[k].note, 0);
                      EXPECT_EQ(s.patterns[1].cells[2 * 2 + 1].note, KEY_OFF);
                  }},
        ClampCase{"BpmZero", [](XmModule& m) { m.bpm = 0; }, [](const Song& s) { EXPECT_EQ(s.default_bpm, 1); }},
        ClampCase{"NegativeBpm", [](XmModule& m) { m.bpm = 0x8000; },
                  [](const Song& s) { EXPECT_EQ(s.default_bpm, 1); }},
        ClampCase{"SpeedZeroIsKept", [](XmModule& m) { m.speed = 0; },
                  [](const Song& s) { EXPECT_EQ(s.default_speed, 0); }},
        ClampCase{"NegativeInstrumentCount", [](XmModule& m) { m.instrument_count = 0xFFFF; },
                  [](const Song& s) { EXPECT_EQ(s.instrument_count, 0); }},
        ClampCase{"NotesAbove97AreKeptForTheEngine",
                  [](XmModule& m) { m.cell(0, 0, 0) = {.note = 98, .instrument = 200}; },
                  [](const Song& s) {
                      // Note 98 is kept for the engine to judge, while instrument 200, past the
                      // three stored, becomes 0.
                      EXPECT_EQ(s.patterns[0].cells[0].note, 98);
                      EXPECT_EQ(s.patterns[0].cells[0].instrument, 0);
                  }},
        ClampCase{"TooManyEnvelopePoints",
                  [](XmModule& m) {
                      // Counts of 13 and 255 are both cut to 12 points, and the panning envelope
                      // keeps its on flag.
                      m.instruments[0].volume_envelope.point_count = 13;
                      m.instruments[0].panning_envelope = {.points = {{0, 1}, {1, 2}}, .flags = XM_ENVELOPE_ON};
                      m.instruments[0].panning_envelope.point_count = 255;
                  },
                  [](const Song& s) {
                      EXPECT_EQ(s.instruments[0].volume_point_count, 12);
                      EXPECT_EQ(s.instruments[0].panning_point_count, 12);
                      EXPECT_EQ(s.instruments[0].panning_envelope_flags, ENVELOPE_ON);
                  }},
        ClampCase{"EnvelopeIndicesBeyondTheStoredPoints",
                  [](XmModule& m) {
                      XmEnvelope& envelope = m.instruments[0].volume_envelope;
                      envelope.sustain = 12;
                      envelope.loop_start = 5;
                      envelope.loop_end = 200;
                      m.instruments[0].panning_envelope = {
                          .points = {{0, 1}, {1, 2}}, .sustain = 255, .loop_start = 13, .loop_end = 11};
                  },
                  [](const Song& s) {
                      const Instrument& in = s.instruments[0];
                      // Indices are clamped to 11, the last of 12 point slots, not to the two
                      // points stored: 12 and 200 become 11, 5 and 11 stay, and 255 and 13 become
                      // 11.
                      EXPECT_EQ(in.volume_sustain, 11);
                      EXPECT_EQ(in.volume_loop_start, 5);
                      EXPECT_EQ(in.volume_loop_end, 11);
                      EXPECT_EQ(in.panning_sustain, 11);
                      EXPECT_EQ(in.panning_loop_start, 11);
                      EXPECT_EQ(in.panning_loop_end, 11);
                  }},
        ClampCase{"LoopEndingPastTheSample",
                  [](XmModule& m) {
                      m.instruments[2].samples[0].loop_start = 2;
                      m.instruments[2].samples[0].loop_length = 10;
                  },
                  [](const Song& s) {
                      const Sample& looped = sample(s, 2, 0);
                      // The four-frame sample keeps its forward loop from frame 2, cut to length 2
                      // so it ends at the last frame; index 4, one past the end, must read 7 *
                      // 256.
                      EXPECT_EQ(looped.loop_mode, LOOP_FORWARD);
                      EXPECT_EQ(looped.loop_start, 2u);
                      EXPECT_EQ(looped.loop_length, 2u);
                      EXPECT_EQ(looped.data[4], 7 * 256);
                  }},
        ClampCase{"LoopLengthThatOverflows",
                  [](XmModule& m) {
                      m.instruments[2].samples[0].loop_start = 1;
                      m.instruments[2].samples[0].loop_length_bytes = 0xFFFFFFFF;
                  },
                  [](const Song& s) {
                      // A loop length of 0xFFFFFFFF bytes would overflow when added to the start,
                      // so the loop is cut to the 3 frames from frame 1 to the end.
                      EXPECT_EQ(sample(s, 2, 0).loop_start, 1u);
                      EXPECT_EQ(sample(s, 2, 0).loop_length, 3u);
                  }},
        ClampCase{"LoopStartingPastTheSample",
                  [](XmModule& m) {
                      m.instruments[2].samples[0].loop_start = 4;
                      m.instruments[2].samples[0].loop_length = 2;
                  },
                  [](const Song& s) {
                      const Sample& looped = sample(s, 2, 0);
                      // A loop starting at frame 4 of 4 is turned off, and its start and length
                      // are reset to cover the whole sample.
                      EXPECT_EQ(looped.loop_mode, LOOP_OFF);
                      EXPECT_EQ(looped.loop_start, 0u);
                      EXPECT_EQ(looped.loop_length, 4u);
                  }},
        ClampCase{"LoopOnAnEmptySample",
                  [](XmModule& m) {
                      m.instruments[0].samples[1] =
                          XmSample{.loop = XmLoop::pingpong, .loop_start = 3, .loop_length = 3};
                  },
                  [](const Song& s) {
                      const Sample& empty = sample(s, 0, 1);
                      // A sample with no frames has no data and cannot loop, whatever loop its
                      // header asks for.
                      EXPECT_EQ(empty.data, nullptr);
                      EXPECT_EQ(empty.loop_mode, LOOP_OFF);
                      EXPECT_EQ(empty.loop_length, 0u);
                  }},
        ClampCase{"OddSixteenBitByteLength",
                  [](XmModule& m) {
                      // Five bytes of 16-bit data hold two whole frames and one stray byte; delta
                      // decoding gives 0x10, then 0x10 + 0x10 = 0x20.
                      XmSample& odd = m.instruments[0].samples[2];
                      odd.length_bytes = 5;
                      odd.data = std::vector<uint8_t>{0x10, 0, 0x10, 0, 0x99};
                  },
                  [](const Song& s) {
                      const Sample& odd = sample(s, 0, 2);
                      EXPECT_EQ(odd.length, 2u);
                      EXPECT_EQ(odd.data[1], 0x20);
                      EXPECT_EQ(sample(s, 2, 0).data[0], 7 * 256);  // the next data is still in place
                  }},
        ClampCase{"OneByteOfSixteenBitData",
                  [](XmModule& m) {
                      XmSample& odd = m.instruments[0].samples[2];
                      // One byte cannot make a 16-bit frame, so the sample is empty, yet the byte
                      // is still skipped and the next sample reads its 7s in place.
                      odd.length_bytes = 1;
                      odd.data = std::vector<uint8_t>{0x99};
                  },
                  [](const Song& s) {
                      EXPECT_EQ(sample(s, 0, 2).length, 0u);
                      EXPECT_EQ(sample(s, 0, 2).data, nullptr);
                      EXPECT_EQ(sample(s, 2, 0).data[3], 7 * 256);
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// Counts the calls the loader makes to the sample reader passed to load_module; it ignores its
// arguments.
int reader_calls = 0;
void counting_reader(void*, void*, int32_t, int32_t, int32_t, int32_t) { ++reader_calls; }

TEST(BadInput, SampleReaderPathBoundsTheTotal) {
    reader_calls = 0;
    XmModule module = sound_module();
    // A length near 2 GiB for instrument 3's sample makes the load fail after the reader was
    // called for the two samples before it that hold data.
    module.instruments[2].samples[0].length_bytes = 0x7FFFFFF0;
    EXPECT_FALSE(load_module(module, counting_reader));
    EXPECT_EQ(reader_calls, 2);  // the samples before it

    reader_calls = 0;
    // The undamaged module calls the reader once for each of its three samples with data, and the
    // empty slot in instrument 1 gets no call.
    SongPtr song = load_module(sound_module(), counting_reader);
    ASSERT_TRUE(song);
    EXPECT_EQ(reader_calls, 3);
}

}  // namespace
