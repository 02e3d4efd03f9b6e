// Periods, vibrato and auto-vibrato values.
#include <gtest/gtest.h>

#include "replay/replay.h"

namespace {

using namespace reel;

// The period amiga_period returns for a note index and finetune.
struct AmigaCase {
    int32_t note;
    int32_t finetune;
    int32_t period;
};

// Note 48 at finetune 0 is 1712, and each 12 notes up halves it: 60 gives 856, 96 gives 1712 / 16
// = 107, and note 0, four octaves down, gives 1712 × 16 = 27392; finetune 64 lands between the
// 1712 of 0 and the 1616 of 127.
TEST(AmigaPeriod, MatchesTheReferencePeriods) {
    const AmigaCase cases[] = {
        {0, 0, 27392},
        {48, 0, 1712},
        {60, 0, 856},
        {96, 0, 107},
        {132, 0, 13},
        {48, 127, 1616},
        {48, -128, 1813},
        {48, 64, 1664},
        {48, -64, 1762},
        // Note 0 has no note below: it extrapolates with the interval above.
        {0, -128, 28930},
    };
    for (const AmigaCase& c : cases) {
        EXPECT_EQ(amiga_period(c.note, c.finetune), c.period) << "note " << c.note << " finetune " << c.finetune;
    }
}

TEST(AmigaPeriod, FinetuneMinus128ReachesTheNoteBelow) {
    // Steps of 7 sample notes 1 to 92; the tolerance of 1 absorbs rounding between the two
    // results.
    for (int32_t note = 1; note < 96; note += 7) {
        EXPECT_NEAR(amiga_period(note, -128), amiga_period(note - 1, 0), 1) << note;
    }
}

// Inputs to vibrato and the period_offset it must write.
struct VibratoCase {
    uint8_t waveform;
    int8_t phase;
    uint8_t depth;
    int32_t offset;
};

// Across every case, phases 0 to 31 give a negative offset and -32 to -1 a positive one, and each
// result is a multiple of 4. In the ramp, phase 16 gives 128 × 15 >> 5 = 60 and phase -16 at depth
// 32 gives 127 × 32 >> 5 = 127, cleared to 124. Waveform 3 matches the square here.
TEST(Vibrato, OffsetFollowsWaveformPhaseAndDepth) {
    const VibratoCase cases[] = {
        // Square: (255 × 15) >> 5 = 119, two low bits cleared; negative in the first half.
        {2, 0, 15, -116},
        {2, 31, 15, -116},
        {2, -32, 15, 116},
        {2, -1, 15, 116},
        {3, 5, 15, -116},
        // Sine magnitudes 25, 97, 181, 236, 255 and 0 at phases 1, 4, 8, 12, 16 and -32.
        {0, 0, 15, 0},
        {0, 1, 32, -24},
        {0, -4, 8, 24},
        {0, 8, 15, -84},
        {0, 12, 15, -108},
        {0, 16, 15, -116},
        {0, -16, 15, 116},
        {0, -32, 15, 0},
        // Ramp: 8p upward, -1 - 8p below zero.
        {1, 16, 15, -60},
        {1, 31, 15, -116},
        {1, -32, 15, 116},
        {1, -16, 32, 124},
        {1, -1, 32, 4},
    };
    for (const VibratoCase& c : cases) {
        MusicChannel channel{};
        channel.wave_control = c.waveform;
        channel.vibrato_phase = c.phase;
        channel.vibrato_depth = c.depth;
        // Preset to a value no case expects, so the check proves vibrato replaces the offset
        // rather than adding to it.
        channel.period_offset = 999;
        vibrato(&channel);
        EXPECT_EQ(channel.period_offset, c.offset)
            << "waveform " << int(c.waveform) << " phase " << int(c.phase) << " depth " << int(c.depth);
        EXPECT_EQ(channel.vibrato_phase, c.phase) << "the phase advances on later ticks only";
    }
}

// Depth 0 makes the product 0, yet the offset is still written and a frequency update is still
// flagged.
TEST(Vibrato, DepthZeroStillClearsTheOffsetAndAsksForAFrequency) {
    MusicChannel channel{};
    channel.vibrato_phase = 8;
    channel.period_offset = 40;
    vibrato(&channel);
    EXPECT_EQ(channel.period_offset, 0);
    EXPECT_TRUE(channel.update_flags & UPDATE_FREQUENCY);
}

// The offset comes from the phase before it advances: the first call reads phase 0 (sine 0), then
// adds the rate, and the second call reads phase 29.
TEST(AutoVibrato, SineDepth4Rate29GivesZeroThenTwo) {
    Instrument instrument{};
    instrument.vibrato_type = 0;
    instrument.vibrato_depth = 4;
    instrument.vibrato_rate = 29;
    MusicChannel channel{};
    auto_vibrato(&channel, &instrument);
    EXPECT_EQ(channel.period_offset, 0);
    EXPECT_EQ(channel.auto_vibrato_phase, 29);
    EXPECT_TRUE(channel.update_flags & UPDATE_FREQUENCY);
    // auto_vibrato adds to the offset, so it is reset before the second call.
    channel.period_offset = 0;
    auto_vibrato(&channel, &instrument);
    EXPECT_EQ(channel.period_offset, 2);  // 64 × sin(2 × 29 × π/256) = 41, × 4 >> 6
    EXPECT_EQ(channel.auto_vibrato_phase, 58);
}

// Inputs to auto_vibrato at full depth and the value it adds.
struct WaveCase {
    uint8_t type;
    int32_t phase;
    int32_t wave;
};

// Type 1 is +64 for phases 0 to 127 and -64 from 128. Type 2 falls from 0 to -64 over the first
// half and from 64 back to 0 over the second. Type 3 climbs to 64 at 128 and jumps to -64 at 129.
TEST(AutoVibrato, WaveformsAtFullDepth) {
    // Depth 64 makes the added offset the waveform value itself.
    const WaveCase cases[] = {
        {1, 0, 64},
        {1, 127, 64},
        {1, 128, -64},
        {2, 0, 0},
        {2, 127, -64},
        {2, 128, 64},
        {2, 192, 32},
        {2, 255, 0},
        {3, 0, 0},
        {3, 127, 63},
        {3, 128, 64},
        {3, 129, -64},
        {3, 192, -32},
        {3, 255, -1},
        // The sine is truncated: just short of 64 at its peaks.
        {0, 29, 41},
        {0, 64, 63},
        {0, 192, -63},
        // Not a waveform: nothing.
        {4, 128, 0},
        {255, 64, 0},
    };
    for (const WaveCase& c : cases) {
        Instrument instrument{};
        instrument.vibrato_type = c.type;
        instrument.vibrato_depth = 64;
        MusicChannel channel{};
        channel.auto_vibrato_phase = c.phase;
        // A nonzero starting offset shows the wave is added to what is already there.
        channel.period_offset = 10;
        auto_vibrato(&channel, &instrument);
        EXPECT_EQ(channel.period_offset, 10 + c.wave) << "type " << int(c.type) << " phase " << c.phase;
    }
}

// With sweep 4 the depth grows by a quarter on each call, 64 × n / 4 for n = 0 to 3, and then
// holds at 64; the tick count stops at the sweep. The phase keeps to 0 to 255: 100 + 200 = 300
// wraps to 44.
TEST(AutoVibrato, SweepFadesInAndPhaseWraps) {
    Instrument instrument{};
    instrument.vibrato_type = 1;  // 64 in the first half
    instrument.vibrato_depth = 64;
    instrument.vibrato_sweep = 4;
    instrument.vibrato_rate = 1;
    MusicChannel channel{};
    const int32_t expected[] = {0, 16, 32, 48, 64, 64, 64};
    for (int32_t want : expected) {
        channel.period_offset = 0;
        auto_vibrato(&channel, &instrument);
        EXPECT_EQ(channel.period_offset, want);
    }
    EXPECT_EQ(channel.auto_vibrato_ticks, 4);

    instrument.vibrato_rate = 200;
    channel.auto_vibrato_phase = 100;
    auto_vibrato(&channel, &instrument);
    EXPECT_EQ(channel.auto_vibrato_phase, 44);
}

}  // namespace
