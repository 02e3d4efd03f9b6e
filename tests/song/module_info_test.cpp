// What a loaded module holds, as the library's information calls give it: a module built with the
// XM writer with known values, and the answers for null Songs and numbers outside the module.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include <reel/reel.h>
#include "tests/support/memory_stream.h"

namespace {

// Covers the sample fields with three samples: forward loop, ping-pong loop and no loop. It mixes
// 8 and 16 bits and uses finetune values -16, 127 and -128. It adds a volume envelope with sustain
// and loop, and a panning envelope.
XmInstrument first_instrument() {
    XmInstrument instrument;
    instrument.name = "first instrument";
    instrument.samples = {
        XmSample{.pcm = std::vector<int16_t>(40, 7),
                 .loop = XmLoop::forward,
                 .loop_start = 8,
                 .loop_length = 16,
                 .volume = 50,
                 .finetune = -16,
                 .panning = 200,
                 .relative_note = -12,
                 .name = "eight-bit forward"},
        XmSample{.pcm = std::vector<int16_t>(30, 1000),
                 .sixteen_bit = true,
                 .loop = XmLoop::pingpong,
                 .loop_start = 4,
                 .loop_length = 20,
                 .finetune = 127,
                 .panning = 0,
                 .relative_note = 24,
                 .name = "sixteen-bit ping-pong"},
        XmSample{.pcm = std::vector<int16_t>(12, -3), .volume = 0, .finetune = -128, .name = "no loop"},
    };
    // Three points with sustain at point 1 and a loop from point 0 to point 2. All three flags are
    // set, so each must map to its REEL_ flag.
    instrument.volume_envelope = {.points = {{0, 64}, {10, 32}, {20, 0}},
                                  .sustain = 1,
                                  .loop_start = 0,
                                  .loop_end = 2,
                                  .flags = XM_ENVELOPE_ON | XM_ENVELOPE_SUSTAIN | XM_ENVELOPE_LOOP};
    // Only the ON flag is set, and only REEL_ENVELOPE_ON comes back.
    instrument.panning_envelope = {.points = {{0, 32}, {5, 64}}, .flags = XM_ENVELOPE_ON};
    instrument.vibrato_type = 2;
    instrument.vibrato_sweep = 3;
    instrument.vibrato_depth = 4;
    instrument.vibrato_rate = 5;
    // Read back as 1400: the info call gives fadeout on a scale of 65,536, twice the file's.
    instrument.fadeout = 700;
    return instrument;
}

// The orders repeat pattern 1 and list the patterns out of sequence, so order_pattern is checked
// against the list itself. Speed 4 and bpm 140 come back unchanged. Global volume is not set here
// and reads back as 64.
XmModule info_module() {
    XmModule module;
    module.name = "known values";
    module.channels = 6;
    module.orders = {1, 0, 2, 1};
    module.restart_position = 2;
    module.linear_frequencies = false;
    module.speed = 4;
    module.bpm = 140;
    module.patterns = {XmPattern{.rows = 10}, XmPattern{.rows = 33}, XmPattern{.rows = 256}};
    // The second instrument has no samples and the third has one unnamed sample, for the
    // zero-count and empty-name cases.
    module.instruments = {first_instrument(), XmInstrument{.name = "no samples"},
                          XmInstrument{.name = "third", .samples = {XmSample{.pcm = {1, 2}}}}};
    return module;
}

class ModuleInfo : public ::testing::Test {
protected:
    // song is set when the fixture is built, before SetUp. The assertion here lets every test body
    // use it without checking.
    void SetUp() override { ASSERT_NE(song, nullptr); }
    SongPtr song = load_module(info_module());
};

TEST_F(ModuleInfo, HeaderOrdersAndPatterns) {
    EXPECT_STREQ(reel_song_title(song.get()), "known values");
    // info_module sets no tracker, so this is the string the XM writer puts in.
    EXPECT_STREQ(reel_song_tracker(song.get()), "xm_writer");
    EXPECT_EQ(reel_song_channel_count(song.get()), 6);
    EXPECT_EQ(reel_song_order_count(song.get()), 4);
    EXPECT_EQ(reel_song_pattern_count(song.get()), 3);
    EXPECT_EQ(reel_song_instrument_count(song.get()), 3);
    for (int32_t order : {0, 1, 2, 3}) {
        // info_module() builds a fresh module on each call, and its order list is the expected
        // answer.
        EXPECT_EQ(reel_song_order_pattern(song.get(), order), info_module().orders[size_t(order)]) << order;
    }
    EXPECT_EQ(reel_song_pattern_rows(song.get(), 0), 10);
    EXPECT_EQ(reel_song_pattern_rows(song.get(), 1), 33);
    EXPECT_EQ(reel_song_pattern_rows(song.get(), 2), 256);
    reel_module_info info{};
    ASSERT_EQ(reel_song_module_info(song.get(), &info), REEL_OK);
    EXPECT_EQ(info.restart_position, 2);
    EXPECT_FALSE(info.linear_frequencies);
    EXPECT_EQ(info.speed, 4);
    EXPECT_EQ(info.bpm, 140);
    EXPECT_EQ(info.global_volume, 64);
}

TEST_F(ModuleInfo, Instruments) {
    EXPECT_STREQ(reel_song_instrument_name(song.get(), 0), "first instrument");
    EXPECT_STREQ(reel_song_instrument_name(song.get(), 1), "no samples");
    EXPECT_STREQ(reel_song_instrument_name(song.get(), 2), "third");
    EXPECT_EQ(reel_song_sample_count(song.get(), 0), 3);
    EXPECT_EQ(reel_song_sample_count(song.get(), 1), 0);
    EXPECT_EQ(reel_song_sample_count(song.get(), 2), 1);

    reel_instrument_info info{};
    ASSERT_EQ(reel_song_instrument_info(song.get(), 0, &info), REEL_OK);
    EXPECT_STREQ(info.name, "first instrument");
    EXPECT_EQ(info.sample_count, 3);
    EXPECT_EQ(info.fadeout, 1400) << "of 65,536: the file's value is of 32,768";
    EXPECT_EQ(info.vibrato_type, 2);
    EXPECT_EQ(info.vibrato_sweep, 3);
    EXPECT_EQ(info.vibrato_depth, 4);
    EXPECT_EQ(info.vibrato_rate, 5);
    const reel_envelope_info& volume = info.volume_envelope;
    EXPECT_EQ(volume.point_count, 3);
    EXPECT_EQ(std::vector<uint16_t>(volume.position, volume.position + 3), (std::vector<uint16_t>{0, 10, 20}));
    EXPECT_EQ(std::vector<uint16_t>(volume.value, volume.value + 3), (std::vector<uint16_t>{64, 32, 0}));
    EXPECT_EQ(volume.sustain, 1);
    EXPECT_EQ(volume.loop_start, 0);
    EXPECT_EQ(volume.loop_end, 2);
    EXPECT_EQ(volume.flags, REEL_ENVELOPE_ON | REEL_ENVELOPE_SUSTAIN | REEL_ENVELOPE_LOOP);
    const reel_envelope_info& panning = info.panning_envelope;
    EXPECT_EQ(panning.point_count, 2);
    EXPECT_EQ(panning.position[1], 5);
    EXPECT_EQ(panning.value[0], 32);
    EXPECT_EQ(panning.value[1], 64);
    EXPECT_EQ(panning.flags, REEL_ENVELOPE_ON);

    ASSERT_EQ(reel_song_instrument_info(song.get(), 1, &info), REEL_OK);
    EXPECT_STREQ(info.name, "no samples");
    EXPECT_EQ(info.sample_count, 0);
    // An instrument without envelopes reports zero points and no flags.
    EXPECT_EQ(info.volume_envelope.point_count, 0);
    EXPECT_EQ(info.volume_envelope.flags, 0);
}

TEST_F(ModuleInfo, Samples) {
    // expected is filled by position in this order: name, length, loop_start, loop_length,
    // loop_mode (0 none, 1 forward, 2 ping-pong), volume, panning, finetune, relative_note,
    // file_bits.
    struct Case {
        int32_t instrument, sample;
        reel_sample_info expected;
    };
    const Case cases[] = {
        {0, 0, {"eight-bit forward", 40, 8, 16, 1, 50, 200, -16, -12, 8}},
        {0, 1, {"sixteen-bit ping-pong", 30, 4, 20, 2, 64, 0, 127, 24, 16}},
        {0, 2, {"no loop", 12, 0, 12, 0, 0, 128, -128, 0, 8}},  // without a loop, the whole sample
        {2, 0, {"", 2, 0, 2, 0, 64, 128, 0, 0, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.instrument) + "/" + std::to_string(c.sample));
        reel_sample_info info{};
        ASSERT_EQ(reel_song_sample_info(song.get(), c.instrument, c.sample, &info), REEL_OK);
        EXPECT_STREQ(info.name, c.expected.name);
        EXPECT_EQ(info.length, c.expected.length);
        EXPECT_EQ(info.loop_start, c.expected.loop_start);
        EXPECT_EQ(info.loop_length, c.expected.loop_length);
        EXPECT_EQ(info.loop_mode, c.expected.loop_mode);
        EXPECT_EQ(info.volume, c.expected.volume);
        EXPECT_EQ(info.panning, c.expected.panning);
        EXPECT_EQ(info.finetune, c.expected.finetune);
        EXPECT_EQ(info.relative_note, c.expected.relative_note);
        EXPECT_EQ(info.file_bits, c.expected.file_bits);
    }
}

// Every call says what it gives for a null Song or a number outside the module, and leaves the
// caller's record as it was when it gives an error.
TEST_F(ModuleInfo, NullSongsAndNumbersOutsideTheModule) {
    const reel_song* none = nullptr;
    const reel_song* loaded = song.get();
    struct CountCase {
        const char* call;
        int32_t got;
        int32_t expected;
    };
    // Counts give 0 for a null song or an index outside the module. order_pattern gives -1
    // instead, because 0 is a pattern number the orders use.
    const CountCase counts[] = {
        {"channel_count(null)", reel_song_channel_count(none), 0},
        {"order_count(null)", reel_song_order_count(none), 0},
        {"pattern_count(null)", reel_song_pattern_count(none), 0},
        {"instrument_count(null)", reel_song_instrument_count(none), 0},
        {"order_pattern(null, 0)", reel_song_order_pattern(none, 0), -1},
        {"order_pattern(-1)", reel_song_order_pattern(loaded, -1), -1},
        {"order_pattern(4)", reel_song_order_pattern(loaded, 4), -1},
        {"order_pattern(255)", reel_song_order_pattern(loaded, 255), -1},
        {"pattern_rows(null, 0)", reel_song_pattern_rows(none, 0), 0},
        {"pattern_rows(-1)", reel_song_pattern_rows(loaded, -1), 0},
        {"pattern_rows(3)", reel_song_pattern_rows(loaded, 3), 0},
        {"sample_count(null, 0)", reel_song_sample_count(none, 0), 0},
        {"sample_count(-1)", reel_song_sample_count(loaded, -1), 0},
        {"sample_count(3)", reel_song_sample_count(loaded, 3), 0},
    };
    for (const CountCase& c : counts) EXPECT_EQ(c.got, c.expected) << c.call;

    // String calls give an empty string, never null, so callers can print the result directly.
    EXPECT_STREQ(reel_song_title(none), "");
    EXPECT_STREQ(reel_song_tracker(none), "");
    EXPECT_STREQ(reel_song_instrument_name(none, 0), "");
    EXPECT_STREQ(reel_song_instrument_name(loaded, -1), "");
    EXPECT_STREQ(reel_song_instrument_name(loaded, 3), "");

    struct ErrorCase {
        const char* call;
        // Each run gets all three records but passes only the one its call fills; the error it
        // returns is compared.
        std::function<reel_error(reel_sample_info*, reel_instrument_info*, reel_module_info*)> run;
        reel_error expected;
    };
    // A null song or null record gives REEL_ERROR_NULL. Any index outside the module gives
    // REEL_ERROR_RANGE, including sample 0 of the sampleless instrument 1 and sample 1 of
    // instrument 2, which has only one.
    const ErrorCase errors[] = {
        {"sample_info(null song)", [&](auto* s, auto*, auto*) { return reel_song_sample_info(none, 0, 0, s); },
         REEL_ERROR_NULL},
        {"sample_info(null info)", [&](auto*, auto*, auto*) { return reel_song_sample_info(loaded, 0, 0, nullptr); },
         REEL_ERROR_NULL},
        {"sample_info(instrument -1)", [&](auto* s, auto*, auto*) { return reel_song_sample_info(loaded, -1, 0, s); },
         REEL_ERROR_RANGE},
        {"sample_info(instrument 3)", [&](auto* s, auto*, auto*) { return reel_song_sample_info(loaded, 3, 0, s); },
         REEL_ERROR_RANGE},
        {"sample_info(sample -1)", [&](auto* s, auto*, auto*) { return reel_song_sample_info(loaded, 0, -1, s); },
         REEL_ERROR_RANGE},
        {"sample_info(sample 3)", [&](auto* s, auto*, auto*) { return reel_song_sample_info(loaded, 0, 3, s); },
         REEL_ERROR_RANGE},
        {"sample_info(no samples)", [&](auto* s, auto*, auto*) { return reel_song_sample_info(loaded, 1, 0, s); },
         REEL_ERROR_RANGE},
        {"sample_info(a slot past the last)",
         [&](auto* s, auto*, auto*) { return reel_song_sample_info(loaded, 2, 1, s); }, REEL_ERROR_RANGE},
        {"instrument_info(null song)", [&](auto*, auto* i, auto*) { return reel_song_instrument_info(none, 0, i); },
         REEL_ERROR_NULL},
        {"instrument_info(null info)",
         [&](auto*, auto*, auto*) { return reel_song_instrument_info(loaded, 0, nullptr); }, REEL_ERROR_NULL},
        {"instrument_info(-1)", [&](auto*, auto* i, auto*) { return reel_song_instrument_info(loaded, -1, i); },
         REEL_ERROR_RANGE},
        {"instrument_info(3)", [&](auto*, auto* i, auto*) { return reel_song_instrument_info(loaded, 3, i); },
         REEL_ERROR_RANGE},
        {"module_info(null song)", [&](auto*, auto*, auto* m) { return reel_song_module_info(none, m); },
         REEL_ERROR_NULL},
        {"module_info(null info)", [&](auto*, auto*, auto*) { return reel_song_module_info(loaded, nullptr); },
         REEL_ERROR_NULL},
    };
    for (const ErrorCase& c : errors) {
        reel_sample_info sample;
        reel_instrument_info instrument;
        reel_module_info module;
        // Filling each record with 0x5A and copying it makes any write by a failing call show up
        // in the memcmp checks below.
        std::memset(&sample, 0x5A, sizeof sample);
        std::memset(&instrument, 0x5A, sizeof instrument);
        std::memset(&module, 0x5A, sizeof module);
        const reel_sample_info sample_before = sample;
        const reel_instrument_info instrument_before = instrument;
        const reel_module_info module_before = module;
        EXPECT_EQ(c.run(&sample, &instrument, &module), c.expected) << c.call;
        EXPECT_EQ(std::memcmp(&sample, &sample_before, sizeof sample), 0) << c.call;
        EXPECT_EQ(std::memcmp(&instrument, &instrument_before, sizeof instrument), 0) << c.call;
        EXPECT_EQ(std::memcmp(&module, &module_before, sizeof module), 0) << c.call;
    }
}

}  // namespace
