// Damaged and hostile files: each either fails to load or loads clamped to values that the
// engine can take. Run under the sanitizers, these also show that nothing reads or writes out of
// bounds.
#include <gtest/gtest.h>

#include <functional>

#include "song/song.h"
#include "tests/support/memory_stream.h"

namespace {

XmModule sound_module() {
    XmModule module;
    module.channels = 2;
    module.orders = {0, 1};
    module.patterns = {XmPattern{.rows = 2}, XmPattern{.rows = 3}};
    module.cell(0, 1, 0) = {.note = 49, .instrument = 1, .volume = 0x30, .effect = 0x0C, .param = 0x20};
    module.cell(1, 2, 1) = {.note = 97};
    module.patterns[1].packed = false;
    XmInstrument& instrument = module.instruments.emplace_back();
    instrument.volume_envelope = {.points = {{0, 64}, {8, 0}}, .flags = XM_ENVELOPE_ON};
    instrument.samples = {XmSample{.pcm = {1, 2, 3}}, XmSample{}, XmSample{.pcm = {-5, 5}, .sixteen_bit = true}};
    module.instruments.emplace_back();
    module.instruments.emplace_back().samples = {XmSample{.pcm = {7, 7, 7, 7}, .loop = XmLoop::forward,
                                                          .loop_start = 1, .loop_length = 2}};
    return module;
}

TEST(BadInput, EveryTruncationFailsTheLoad) {
    std::vector<uint8_t> bytes = write_xm(sound_module());
    ASSERT_TRUE(load_song_from_memory(bytes));
    for (size_t size = 0; size < bytes.size(); ++size) {
        EXPECT_FALSE(load_song_from_memory({bytes.begin(), bytes.begin() + static_cast<long>(size)})) << size;
        ASSERT_EQ(memory_stream_close_count(), 1);
    }
}

struct FailCase {
    const char* name;
    std::function<void(XmModule&)> damage;
};

void PrintTo(const FailCase& c, std::ostream* out) {
    *out << c.name;
}

class RefusedModules : public ::testing::TestWithParam<FailCase> {};

TEST_P(RefusedModules, FailToLoad) {
    XmModule module = sound_module();
    GetParam().damage(module);
    EXPECT_FALSE(load_module(module));
    EXPECT_EQ(memory_stream_close_count(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Damage, RefusedModules,
    ::testing::Values(
        FailCase{"NoChannels", [](XmModule& m) { m.channels = 0; }},
        FailCase{"MoreChannelsThanVoices", [](XmModule& m) { m.channels = 257; }},
        FailCase{"NegativeChannelCount", [](XmModule& m) { m.channels = 0xFFFF; }},
        FailCase{"MorePatternsThanOrderEntriesCanName", [](XmModule& m) { m.pattern_count = 257; }},
        FailCase{"MoreThan256Rows", [](XmModule& m) { m.patterns[0].rows = 257; }},
        FailCase{"HeaderSizeBeyondAnyOffset", [](XmModule& m) { m.header_size = 0xFFFFFFF0; }},
        FailCase{"InstrumentHeaderSizeBeyondAnyOffset",
                 [](XmModule& m) { m.instruments[1].header_size = 0xFFFFFFF0; }},
        FailCase{"SampleLongerThanTheFile",
                 [](XmModule& m) { m.instruments[0].samples[0].length_bytes = 0x40000000; }},
        FailCase{"SampleLongerThanTheRestOfTheFile",
                 [](XmModule& m) { m.instruments[2].samples[0].length_bytes = 5; }},
        FailCase{"MoreInstrumentsThanStored", [](XmModule& m) { m.instrument_count = 5; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BadInput, AllVoicesMayBeUsed) {
    XmModule module = sound_module();
    module.channels = 256;
    module.patterns = {XmPattern{.rows = 1}, XmPattern{.rows = 1}};
    module.cell(1, 0, 255) = {.note = 1};
    SongPtr song = load_module(module);
    ASSERT_TRUE(song);
    EXPECT_EQ(song->patterns[1].cells[255].note, 1);
}

struct ClampCase {
    const char* name;
    std::function<void(XmModule&)> damage;
    std::function<void(const Song&)> check;
};

void PrintTo(const ClampCase& c, std::ostream* out) {
    *out << c.name;
}

class ClampedModules : public ::testing::TestWithParam<ClampCase> {};

TEST_P(ClampedModules, LoadWithSafeValues) {
    XmModule module = sound_module();
    GetParam().damage(module);
    SongPtr song = load_module(module);
    ASSERT_TRUE(song);
    GetParam().check(*song);
}

const Sample& sample(const Song& song, int instrument, int index) {
    return *song.instruments[instrument].samples[index];
}

INSTANTIATE_TEST_SUITE_P(
    Damage, ClampedModules,
    ::testing::Values(
        ClampCase{"SongLengthZero", [](XmModule& m) { m.song_length = 0; },
                  [](const Song& s) {
                      EXPECT_EQ(s.song_length, 1);
                      EXPECT_EQ(s.pattern_count, 2);
                  }},
        ClampCase{"SongLengthZeroNamingAMissingPattern",
                  [](XmModule& m) {
                      m.song_length = 0;
                      m.orders = {9};
                  },
                  [](const Song& s) {
                      EXPECT_EQ(s.song_length, 1);
                      EXPECT_EQ(s.pattern_count, 10);
                      EXPECT_EQ(s.patterns[9].row_count, 64);
                  }},
        ClampCase{"NegativeSongLength", [](XmModule& m) { m.song_length = 0x8000; },
                  [](const Song& s) { EXPECT_EQ(s.song_length, 1); }},
        ClampCase{"SongLongerThanTheOrderTable",
                  [](XmModule& m) {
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
                      EXPECT_EQ(s.patterns[0].cells[0].note, 98);
                      EXPECT_EQ(s.patterns[0].cells[0].instrument, 0);
                  }},
        ClampCase{"TooManyEnvelopePoints",
                  [](XmModule& m) {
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
                      EXPECT_EQ(looped.loop_mode, LOOP_OFF);
                      EXPECT_EQ(looped.loop_start, 0u);
                      EXPECT_EQ(looped.loop_length, 4u);
                  }},
        ClampCase{"LoopOnAnEmptySample",
                  [](XmModule& m) {
                      m.instruments[0].samples[1] = XmSample{.loop = XmLoop::pingpong, .loop_start = 3, .loop_length = 3};
                  },
                  [](const Song& s) {
                      const Sample& empty = sample(s, 0, 1);
                      EXPECT_EQ(empty.data, nullptr);
                      EXPECT_EQ(empty.loop_mode, LOOP_OFF);
                      EXPECT_EQ(empty.loop_length, 0u);
                  }},
        ClampCase{"OddSixteenBitByteLength",
                  [](XmModule& m) {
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
                      odd.length_bytes = 1;
                      odd.data = std::vector<uint8_t>{0x99};
                  },
                  [](const Song& s) {
                      EXPECT_EQ(sample(s, 0, 2).length, 0u);
                      EXPECT_EQ(sample(s, 0, 2).data, nullptr);
                      EXPECT_EQ(sample(s, 2, 0).data[3], 7 * 256);
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

int reader_calls = 0;
void counting_reader(void*, int32_t, int32_t, int32_t, int32_t) {
    ++reader_calls;
}

TEST(BadInput, SampleReaderPathBoundsTheTotal) {
    reader_calls = 0;
    XmModule module = sound_module();
    module.instruments[2].samples[0].length_bytes = 0x7FFFFFF0;
    EXPECT_FALSE(load_module(module, counting_reader));
    EXPECT_EQ(reader_calls, 2);  // the samples before it

    reader_calls = 0;
    SongPtr song = load_module(sound_module(), counting_reader);
    ASSERT_TRUE(song);
    EXPECT_EQ(reader_calls, 3);
}

}  // namespace
