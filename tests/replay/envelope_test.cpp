// Volume envelopes tick by tick: loop, sustain and release, the fadeout, envelope indices beyond
// the stored points, and effect L.
#include "tests/replay/replay_fixture.h"

#include "sound/voice.h"

namespace {

// One note at row 0 and a key-off at row `release_row` (none when negative) with `envelope` as
// the instrument's volume envelope.
XmModule envelope_module(const XmEnvelope& envelope, int32_t release_row, uint16_t fadeout = 0) {
    XmModule module = test_module(1, {64}, 6);
    module.instruments[0].volume_envelope = envelope;
    module.instruments[0].fadeout = fadeout;
    module.cell(0, 0, 0) = {.note = NOTE_C4, .instrument = 1};
    if (release_row >= 0) module.cell(0, release_row, 0) = {.note = NOTE_KEY_OFF};
    return module;
}

XmEnvelope make_envelope(std::vector<XmEnvelopePoint> points, uint8_t flags) {
    XmEnvelope envelope;
    envelope.points = std::move(points);
    envelope.flags = flags;
    return envelope;
}

class EnvelopeTest : public ReplayTest {
protected:
    std::vector<int32_t> outputs(int32_t ticks) {
        std::vector<int32_t> values;
        for (int32_t t = 0; t < ticks; ++t) {
            tick();
            values.push_back(channel(0).volume_env_output);
        }
        return values;
    }
};

TEST_F(EnvelopeTest, LoopJumpsBackFromItsEndBeforeAndAfterTheRelease) {
    XmEnvelope envelope =
        make_envelope({{0, 64}, {4, 32}, {6, 48}, {10, 0}, {12, 64}}, XM_ENVELOPE_ON | XM_ENVELOPE_LOOP);
    envelope.loop_start = 1;
    envelope.loop_end = 3;
    start(envelope_module(envelope, 3));
    const std::vector<int32_t> values = outputs(40);
    EXPECT_EQ(std::vector<int32_t>(values.begin(), values.begin() + 4), (std::vector<int32_t>{64, 56, 48, 40}));
    // From tick 4 on: point 1, toward 2, point 2, toward 3, then point 3 is point 1 again.
    const int32_t cycle[] = {32, 40, 48, 36, 24, 12};
    for (size_t t = 4; t < values.size(); ++t) EXPECT_EQ(values[t], cycle[(t - 4) % 6]) << "tick " << t;
    EXPECT_EQ(channel(0).key_off, 1);
    EXPECT_EQ(channel(0).volume_env_done, 0);
}

TEST_F(EnvelopeTest, SustainHoldsUntilTheReleaseThenFadesOut) {
    XmEnvelope envelope = make_envelope({{0, 64}, {2, 32}, {4, 0}}, XM_ENVELOPE_ON | XM_ENVELOPE_SUSTAIN);
    envelope.sustain = 1;
    start(envelope_module(envelope, 2, 128));
    EXPECT_EQ(outputs(12), (std::vector<int32_t>{64, 48, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32}));
    EXPECT_EQ(channel(0).fadeout_volume, 65536);
    EXPECT_EQ(outputs(4), (std::vector<int32_t>{32, 16, 0, 0}));
    EXPECT_EQ(channel(0).volume_env_done, 1);
    // Fadeout 128 in the file is 256 a tick: 65536 lasts 256 ticks from the release on.
    EXPECT_EQ(channel(0).fadeout_volume, 65536 - 4 * 256);
    tick(251);
    EXPECT_EQ(channel(0).fadeout_volume, 256);
    tick();
    EXPECT_EQ(channel(0).fadeout_volume, 0);
    tick();
    EXPECT_EQ(channel(0).fadeout_volume, 0);
}

TEST_F(EnvelopeTest, ReleaseWithASustainedEnvelopeKeepsTheNoteSounding) {
    XmEnvelope envelope = make_envelope({{0, 64}, {2, 64}, {40, 64}}, XM_ENVELOPE_ON | XM_ENVELOPE_SUSTAIN);
    envelope.sustain = 1;
    start(envelope_module(envelope, 1, 2048));
    tick(7);
    EXPECT_EQ(channel(0).key_off, 1);
    EXPECT_EQ(channel(0).fadeout_volume, 65536 - 4096);
    EXPECT_EQ(voice(0).volume, 119);
}

TEST_F(EnvelopeTest, LoopStartBeyondThePointsIsNoLoop) {
    XmEnvelope envelope = make_envelope({{0, 64}, {4, 32}, {8, 0}}, XM_ENVELOPE_ON | XM_ENVELOPE_LOOP);
    envelope.loop_start = 9;
    envelope.loop_end = 1;
    start(envelope_module(envelope, -1));
    EXPECT_EQ(outputs(11), (std::vector<int32_t>{64, 56, 48, 40, 32, 24, 16, 8, 0, 0, 0}));
    EXPECT_EQ(channel(0).volume_env_done, 1);
}

struct WrapCase {
    const char* name;
    std::vector<XmEnvelopePoint> points;
    std::vector<int32_t> outputs;  // on the envelope's first ticks
};

// Values far above 64 come from the file unchecked. The delta is computed as 32-bit integers
// compute it: the product wraps before the division.
TEST_F(EnvelopeTest, DeltaOfValuesBeyondTheRangeWrapsBeforeTheDivision) {
    const WrapCase cases[] = {
        {"fits", {{0, 0}, {2, 30000}, {4, 0}}, {0, 15000}},
        {"wraps", {{0, 0}, {2, 40000}, {4, 0}}, {0, -12768}},  // 40000 × 65536 wraps to -1673527296
        {"wraps_to_the_minimum", {{0, 0}, {2, 32768}, {4, 0}}, {0, -16384}},
        // A segment that runs backwards by one tick divides the minimum by -1; the envelope then
        // never reaches its next point.
        {"minimum_by_minus_one", {{0, 0}, {5, 32768}, {4, 0}}, {0, -6554, -13108, -19661, -26215, -32768, 0}},
    };
    for (const WrapCase& c : cases) {
        start(envelope_module(make_envelope(c.points, XM_ENVELOPE_ON), -1));
        EXPECT_EQ(outputs(static_cast<int32_t>(c.outputs.size())), c.outputs) << c.name;
    }
}

TEST_F(EnvelopeTest, TickCountOfAnEnvelopeThatNeverReachesItsNextPointStopsAtTheEndOfInt32) {
    start(envelope_module(make_envelope({{0, 0}, {5, 64}, {4, 0}}, XM_ENVELOPE_ON), -1));
    tick(8);
    ASSERT_EQ(channel(0).volume_env_point, 2);
    ASSERT_EQ(channel(0).volume_env_done, 0);
    channel(0).volume_env_tick = INT32_MAX - 1;
    tick(3);
    EXPECT_EQ(channel(0).volume_env_tick, INT32_MAX);
}

TEST_F(EnvelopeTest, SetPositionLandsInsideASegmentOrAtTheEnd) {
    XmEnvelope envelope = make_envelope({{0, 64}, {10, 0}, {20, 64}}, XM_ENVELOPE_ON);
    XmModule module = envelope_module(envelope, -1);
    module.cell(0, 1, 0) = {.effect = 0x15, .param = 15};
    module.cell(0, 2, 0) = {.effect = 0x15, .param = 25};
    start(module);
    tick(7);
    EXPECT_EQ(channel(0).volume_env_output, 31);  // set to tick 15 on the row tick (31.99...) ...
    EXPECT_EQ(channel(0).volume_env_point, 2);
    EXPECT_EQ(channel(0).volume_env_tick, 15);
    tick();
    EXPECT_EQ(channel(0).volume_env_output, 38);  // ... and stepped on from there
    tick(5);
    EXPECT_EQ(channel(0).volume_env_output, 64);
    EXPECT_EQ(channel(0).volume_env_done, 1);
}

}  // namespace
