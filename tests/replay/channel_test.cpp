// Channel set-up from a cell and the small steps shared by the row tick and the later ticks.
#include <gtest/gtest.h>

#include "replay/replay.h"
#include "sound/voice.h"
#include "tests/replay/replay_fixture.h"

namespace {

// A note turned down, panned, released and faded out, then the instrument number alone: the Voice
// sounds again at the sample's own volume and panning and its envelope starts over, as on the
// note's first rows.
TEST_F(ReplayTest, AnInstrumentNumberBringsTheSampleDefaultsBack) {
    XmModule module = test_module(1, {8}, 1);
    XmInstrument& instrument = module.instruments[0];
    instrument.samples[0].volume = 48;
    instrument.samples[0].panning = 200;
    instrument.volume_envelope = {
        .points = {{0, 64}, {2, 32}, {4, 64}}, .sustain = 2, .flags = XM_ENVELOPE_ON | XM_ENVELOPE_SUSTAIN};
    instrument.fadeout = 0x4000;  // silent two ticks after the release
    module.cell(0, 0, 0) = {.note = NOTE_C4, .instrument = 1};
    module.cell(0, 2, 0) = {.volume = 0x20, .effect = 0x08, .param = 0x10};  // volume 16, panning 16
    module.cell(0, 3, 0) = {.note = NOTE_KEY_OFF};
    module.cell(0, 6, 0) = {.instrument = 1};
    start(module);
    std::vector<std::pair<int32_t, int32_t>> heard;  // volume and panning after each row
    // One tick() per row, so heard[i] holds the volume and panning after row i.
    for (int row = 0; row < 8; ++row) {
        tick();
        heard.emplace_back(voice(0).volume, voice(0).pan);
    }
    EXPECT_GT(heard[0].first, heard[1].first) << "the envelope falls toward its second point";
    EXPECT_EQ(heard[2].second, 16);
    EXPECT_EQ(heard[5].first, 0) << "released and faded out";
    // Row 6's instrument number restarts the envelope and the sample's volume and panning, so rows
    // 6 and 7 repeat rows 0 and 1 exactly.
    EXPECT_EQ(heard[6], heard[0]);
    EXPECT_EQ(heard[7], heard[1]);
}

// With wave_control 4, reset_channel leaves the vibrato phase alone; with 0, it sets the phase
// back to 0.
TEST(ResetChannel, WaveControlFourKeepsTheVibratoPhase) {
    Sample sample{};
    MusicChannel channel{};
    channel.vibrato_phase = 12;
    channel.wave_control = 4;
    reset_channel(&channel, &sample);
    EXPECT_EQ(channel.vibrato_phase, 12);
    channel.wave_control = 0;
    reset_channel(&channel, &sample);
    EXPECT_EQ(channel.vibrato_phase, 0);
}

// One volume-column byte, the channel's volume and panning before it, and the volume, panning and
// update flags expected after it.
struct VolumeColumnCase {
    uint8_t byte;
    int32_t volume_before;
    int32_t panning_before;
    int32_t volume;
    int32_t panning;
    uint8_t flags;
};

// Examples: 0x50 sets 0x50 - 0x10 = 64, and 0x51 lies above that range and is ignored. 0x05 lies
// below 0x10 and is ignored. 0x63 slides 2 down by 3 and clamps at 0; 0x75 slides 62 up by 5 and
// clamps at 64. 0x83 takes 10 to 7. 0xC8 sets panning 8 × 16 = 128, and 0xCF sets 15 × 16 = 240.
TEST(VolumeColumn, RowTickMeanings) {
    const VolumeColumnCase cases[] = {
        {0x50, 10, 100, 64, 100, UPDATE_VOLUME},
        {0x10, 10, 100, 0, 100, UPDATE_VOLUME},
        {0x51, 10, 100, 10, 100, 0},
        {0x05, 10, 100, 10, 100, 0},
        {0x63, 2, 100, 0, 100, UPDATE_VOLUME},
        {0x75, 62, 100, 64, 100, UPDATE_VOLUME},
        {0x83, 10, 100, 7, 100, UPDATE_VOLUME},
        {0x9F, 60, 100, 64, 100, UPDATE_VOLUME},
        {0xC8, 10, 100, 10, 128, UPDATE_PAN},
        {0xCF, 10, 100, 10, 240, UPDATE_PAN},
        // The volume column's panning slides are not clamped.
        {0xE5, 10, 253, 10, 258, UPDATE_PAN},
        {0xD4, 10, 2, 10, -2, UPDATE_PAN},
    };
    for (const VolumeColumnCase& c : cases) {
        MusicChannel channel{};
        channel.volume = c.volume_before;
        channel.panning = c.panning_before;
        volume_column(&channel, c.byte);
        EXPECT_EQ(channel.volume, c.volume) << std::hex << int(c.byte);
        EXPECT_EQ(channel.panning, c.panning) << std::hex << int(c.byte);
        EXPECT_EQ(channel.update_flags, c.flags) << std::hex << int(c.byte);
    }
}

// On the row tick, the vibrato bytes only store speed 7 and depth 3. No period offset is applied
// yet.
TEST(VolumeColumn, VibratoBytesSetSpeedAndDepthOnly) {
    MusicChannel channel{};
    volume_column(&channel, 0xA7);
    volume_column(&channel, 0xB3);
    EXPECT_EQ(channel.vibrato_speed, 7);
    EXPECT_EQ(channel.vibrato_depth, 3);
    EXPECT_EQ(channel.period_offset, 0);
}

// 0xF0 has a zero nibble and keeps speed 9. The target becomes the note's period, and the TRIGGER
// bit is cleared, so the voice is not restarted. 0xF2 sets 2 × 16 = 32.
TEST(VolumeColumn, TonePortamentoKeepsOrSetsTheSpeedAndSuppressesTheTrigger) {
    MusicChannel channel{};
    channel.porta_speed = 9;
    channel.note_period = 4000;
    channel.update_flags = TRIGGER | UPDATE_VOLUME;
    volume_column(&channel, 0xF0);
    EXPECT_EQ(channel.porta_speed, 9);
    EXPECT_EQ(channel.porta_target, 4000);
    EXPECT_EQ(channel.update_flags, UPDATE_VOLUME);
    volume_column(&channel, 0xF2);
    EXPECT_EQ(channel.porta_speed, 32);
}

// With 60 a step, 4000 goes 4060, 4120, 4180, then clamps 4240 to 4200; 4400 goes 4340, 4280,
// 4220, then clamps 4160 to 4200. Both take four steps. A further call at the target still flags a
// frequency update.
TEST(TonePortamento, ReachesTheTargetExactlyAndStays) {
    for (int32_t start : {4000, 4400}) {
        MusicChannel channel{};
        channel.period = start;
        channel.porta_target = 4200;
        channel.porta_speed = 15;  // 60 a step: the last step overshoots
        int32_t steps = 0;
        while (channel.period != channel.porta_target && steps < 10) {
            tone_portamento(&channel);
            ++steps;
        }
        EXPECT_EQ(channel.period, 4200) << start;
        EXPECT_EQ(steps, 4) << start;
        channel.update_flags = 0;
        tone_portamento(&channel);
        EXPECT_EQ(channel.period, 4200);
        EXPECT_EQ(channel.update_flags, UPDATE_FREQUENCY);
    }
}

TEST(Tremor, T21SoundsThreeTicksAndIsSilentTwo) {
    MusicChannel channel{};
    channel.volume = 40;
    channel.tremor_on = 3;
    channel.tremor_off = 2;
    // A five-tick cycle: three ticks leave the offset 0, then two cancel the whole volume of 40.
    const int32_t expected[] = {0, 0, 0, -40, -40, 0, 0, 0, -40, -40, 0};
    for (int32_t offset : expected) {
        // Cleared before each call, so each entry shows only what that tick wrote.
        channel.volume_offset = 0;
        tremor(&channel);
        EXPECT_EQ(channel.volume_offset, offset);
        EXPECT_TRUE(channel.update_flags & UPDATE_VOLUME);
    }
}

struct SlideCase {
    uint8_t memory;
    int32_t before;
    int32_t after;
};

// An up nibble wins over a down nibble: 0x23 adds 2. 0x0F takes 20 to 5 and clamps 10 at 0. A
// volume of 80, left by an unclamped C80, is clamped to 64 by any slide. Memory 0x00 changes
// nothing but still flags the volume.
TEST(VolumeSlideStep, UpWinsDownOtherwiseClamped) {
    const SlideCase cases[] = {
        {0x20, 10, 12}, {0x0F, 20, 5},  {0x0F, 10, 0}, {0x23, 10, 12},  // both nibbles: up only
        {0x10, 64, 64}, {0x10, 80, 64},                                 // above 64 after C80: clamped
        {0x00, 33, 33},
    };
    for (const SlideCase& c : cases) {
        MusicChannel channel{};
        channel.volume_slide = c.memory;
        channel.volume = c.before;
        volume_slide_step(&channel);
        EXPECT_EQ(channel.volume, c.after) << std::hex << int(c.memory);
        EXPECT_EQ(channel.update_flags, UPDATE_VOLUME);
    }
}

}  // namespace
