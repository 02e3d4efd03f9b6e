// What update_voice sends to the channel's Voice: volume, panning, frequency, start and stop.
#include <gtest/gtest.h>

#include <climits>

#include "replay/replay.h"
#include "sound/voice.h"

namespace {

using namespace reel;

// Output rate for every step in this file.
constexpr int32_t RATE = 44100;

class UpdateVoice : public ::testing::Test {
protected:
    // Baseline: every volume factor at full, linear frequencies, the panning envelope at its
    // middle 32, and period 4608, which the frequency cases below put at 8363 Hz.
    void SetUp() override {
        song.global_volume = 64;
        song.flags = SONG_LINEAR_FREQUENCIES;
        song.rate = RATE;
        channel.voice = &channel_voice;
        channel.volume = 64;
        channel.volume_env_output = 64;
        channel.fadeout_volume = 65536;
        channel.panning_env_output = 32;
        channel.period = 4608;
    }
    Voice& voice() { return channel_voice; }

    // The step that the Voice would have for `hz`.
    static Voice step_of(int32_t hz) {
        Voice reference{};
        voice_set_frequency(&reference, hz, RATE);
        return reference;
    }

    void expect_frequency(int32_t hz) {
        const Voice reference = step_of(hz);
        EXPECT_EQ(voice().step_int, reference.step_int) << hz;
        EXPECT_EQ(voice().step_frac, reference.step_frac) << hz;
    }

    Song song{};
    Voice channel_voice{};
    MusicChannel channel{};
    Sample sample{};
};

// The four volume factors and the Voice volume they must produce.
struct VolumeCase {
    int32_t volume;
    int32_t envelope;
    int32_t fadeout;
    int32_t global;
    int32_t voice_volume;
};

// All factors at full give 127; halving global volume gives 63; a half envelope times a half
// fadeout gives 31; volume 80 is not capped at 64 and reaches 159; the product of 1s truncates to
// 0.
TEST_F(UpdateVoice, VolumeIsTheScaledProduct) {
    const VolumeCase cases[] = {
        {64, 64, 65536, 64, 127}, {64, 64, 65536, 32, 63},
        {64, 32, 32768, 64, 31},  {80, 64, 65536, 64, 159},  // effect C above 64
        {64, 64, 0, 64, 0},                                  // a channel never reset has no fadeout volume
        {1, 1, 1, 1, 0},
    };
    for (const VolumeCase& c : cases) {
        channel.volume = c.volume;
        channel.volume_env_output = c.envelope;
        channel.fadeout_volume = c.fadeout;
        song.global_volume = c.global;
        channel.update_flags = UPDATE_VOLUME;
        update_voice(&channel, &sample, &song);
        EXPECT_EQ(voice().volume, c.voice_volume)
            << c.volume << " " << c.envelope << " " << c.fadeout << " " << c.global;
    }
}

TEST_F(UpdateVoice, TremorOffsetSilences) {
    // An offset of -64 cancels the channel volume of 64 entirely.
    channel.volume_offset = -64;
    channel.update_flags = UPDATE_VOLUME;
    voice().volume = 99;
    update_voice(&channel, &sample, &song);
    EXPECT_EQ(voice().volume, 0);
}

struct PanCase {
    int32_t panning;
    int32_t envelope;
    int32_t pan;
};

// Each envelope step away from 32 moves the pan by (128 − |panning − 128|) / 32, truncated, and
// every case here matches: 128 moves 4 a step, 100 moves 3 a step (8 × 3 = 24), 200 moves 1 a
// step, and 0 or 255 do not move.
TEST_F(UpdateVoice, PanningEnvelopeMovesInWholeSteps) {
    const PanCase cases[] = {
        {128, 0, 0}, {128, 64, 256}, {200, 0, 168}, {200, 32, 200}, {0, 64, 0}, {255, 0, 255}, {100, 40, 124},
    };
    for (const PanCase& c : cases) {
        channel.panning = c.panning;
        channel.panning_env_output = c.envelope;
        channel.update_flags = UPDATE_PAN;
        update_voice(&channel, &sample, &song);
        EXPECT_EQ(voice().pan, c.pan) << c.panning << " " << c.envelope;
    }
}

struct FrequencyCase {
    bool linear;
    int32_t period;
    int32_t offset;
    int32_t hz;
};

// Linear: 768 units less is an octave up, so 3840 doubles 8363, and 7680, four octaves down, gives
// 522. Amiga: halving 1712 doubles the rate. A negative Amiga period passes through as a negative
// rate.
TEST_F(UpdateVoice, FrequencyOfPeriodInBothTables) {
    const FrequencyCase cases[] = {
        {true, 4608, 0, 8363},
        {true, 3840, 0, 16726},
        {true, 7680, 0, 522},
        {true, 4608, 768, 16726},  // an offset counts as pitch: +768 is an octave up
        {false, 1712, 0, 8362},
        {false, 856, 0, 16725},
        {false, 1712, -856, 16725},  // in the Amiga table the offset adds to the period
        // Far outside the note range: saturated, then clamped by the voice.
        {true, -2000000000, 0, INT_MAX},
        {true, 2000000000, 0, 0},
        {false, -5, 0, -2863411},
    };
    for (const FrequencyCase& c : cases) {
        song.flags = c.linear ? SONG_LINEAR_FREQUENCIES : 0;
        channel.period = c.period;
        channel.period_offset = c.offset;
        channel.update_flags = UPDATE_FREQUENCY;
        update_voice(&channel, &sample, &song);
        expect_frequency(c.hz);
    }
}

// A period plus offset of 0 leaves the earlier 12345 Hz in place and still clears the frequency
// flag.
TEST_F(UpdateVoice, ZeroPeriodSumSendsNoFrequency) {
    for (bool linear : {true, false}) {
        song.flags = linear ? SONG_LINEAR_FREQUENCIES : 0;
        voice_set_frequency(&voice(), 12345, RATE);
        channel.period = 100;
        channel.period_offset = -100;
        channel.update_flags = UPDATE_FREQUENCY;
        update_voice(&channel, &sample, &song);
        expect_frequency(12345);
        EXPECT_FALSE(channel.update_flags & UPDATE_FREQUENCY);
    }
}

TEST_F(UpdateVoice, TriggerStartsTheChannelVoiceAtItsOffset) {
    // The buffer carries SAMPLE_SPARE_FRAMES beyond the 5000 frames.
    int16_t data[5000 + SAMPLE_SPARE_FRAMES] = {};
    sample.data = data;
    sample.length = 5000;
    sample.loop_length = 5000;
    voice().start_offset = 2048;
    // One call starts the voice at its start_offset and applies volume and frequency after the
    // trigger.
    channel.update_flags = TRIGGER | UPDATE_VOLUME | UPDATE_FREQUENCY;
    update_voice(&channel, &sample, &song);
    EXPECT_EQ(channel.voice, &channel_voice);
    EXPECT_EQ(voice().sample, &sample);
    EXPECT_EQ(voice().position_int, 2048u);
    EXPECT_EQ(voice().volume, 127);
    expect_frequency(8363);
}

TEST_F(UpdateVoice, StopSilencesAndForgetsTheOffset) {
    // A voice that is playing, so the stop has something to clear.
    ASSERT_TRUE(voice_start(&voice(), &sample));
    voice().start_offset = 4096;
    channel.update_flags = STOP;
    update_voice(&channel, &sample, &song);
    EXPECT_EQ(voice().sample, nullptr);
    EXPECT_EQ(voice().start_offset, 0u);
}

TEST_F(UpdateVoice, FailedStartAddressesNoVoice) {
    voice().start_offset = 300;
    // With no sample the trigger fails, and none of the other flags reach the voice, not even
    // STOP.
    channel.update_flags = TRIGGER | UPDATE_VOLUME | UPDATE_PAN | UPDATE_FREQUENCY | STOP;
    update_voice(&channel, nullptr, &song);  // no sample: voice_start fails
    EXPECT_EQ(channel.voice, &channel_voice);
    EXPECT_EQ(voice().volume, 0);
    EXPECT_EQ(voice().pan, 0);
    EXPECT_EQ(voice().step_int, 0);
    EXPECT_EQ(voice().step_frac, 0u);
    EXPECT_EQ(voice().start_offset, 300u);  // not stopped either
}

}  // namespace
