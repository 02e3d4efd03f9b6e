/*
 * Tests the voice functions on voices taken from the SoundTest fixture with voice(n). It covers
 * starting on a sample, where a null sample is refused and a start offset is kept or dropped, and
 * stopping then restarting. It also covers turning a frequency and an output rate into a 32.32
 * step held to a range, and turning volume and pan into 8-bit left and right gains. Each
 * table-driven test reuses one voice across its cases, so every call must give the same result
 * whatever that voice held before.
 */
#include <reel/reel.h>
#include <cstring>

#include "sound/voice.h"
#include "tests/sound/sound_fixture.h"

namespace {

using namespace reel;
using VoiceTest = SoundTest;

TEST_F(VoiceTest, StartWithoutSampleFailsAndChangesNothing) {
    TestSample sample(counting_frames(100), LOOP_OFF, 0, 100);
    // The voice is started, then given a nonzero position and offset, so that any reset done by
    // the failing call would show up in the byte comparison.
    ASSERT_TRUE(voice_start(&voice(7), &sample.sample));
    voice(7).position_int = 33;
    voice(7).start_offset = 12;
    Voice before;
    // The snapshot is taken byte for byte, so memcmp catches a change to any field.
    std::memcpy(&before, &voice(7), sizeof(Voice));

    EXPECT_FALSE(voice_start(&voice(7), nullptr));

    EXPECT_EQ(std::memcmp(&before, &voice(7), sizeof(Voice)), 0);
}

TEST_F(VoiceTest, StartBeginsAtTheOffsetWhenItLiesBeforeTheLoopEnd) {
    const struct {
        uint32_t start_offset;
        uint32_t first_frame;
    } cases[] = {{4096, 0}, {3000, 0}, {2999, 2999}, {2048, 2048}, {0, 0}};
    TestSample sample(std::vector<int16_t>(3000, 1), LOOP_FORWARD, 1000, 2000);
    for (const auto& c : cases) {
        Voice& v = voice(1);
        v.start_offset = c.start_offset;
        // A nonzero fraction and a backward direction are set first, so the checks below show that
        // a start resets them.
        v.position_frac = 0x1234;
        v.direction = DIRECTION_BACKWARD;

        EXPECT_TRUE(voice_start(&v, &sample.sample));

        EXPECT_EQ(v.sample, &sample.sample);
        EXPECT_EQ(v.position_int, c.first_frame) << "offset " << c.start_offset;
        EXPECT_EQ(v.position_frac, 0u);
        // The offset is used up by the start, so a later start begins from frame 0 unless a new
        // offset is set.
        EXPECT_EQ(v.start_offset, 0u);
        EXPECT_EQ(v.direction, DIRECTION_FORWARD);
    }
}

TEST_F(VoiceTest, StopThenStartKeepsTheGainsAndTheStep) {
    TestSample sample(counting_frames(100), LOOP_OFF, 0, 100);
    Voice& v = voice(2);
    voice_start(&v, &sample.sample);
    // 22050 Hz at 44100 Hz is half a frame per output frame: step_int 0 and step_frac 2^31.
    voice_set_frequency(&v, 22050, 44100);
    voice_set_pan(&v, 64);
    voice_set_volume(&v, 200);
    mix(300);  // the ramp reaches the gains; the sample ends
    const uint8_t left = v.gain_left;
    const uint8_t right = v.gain_right;
    // The ramp must have reached its target first; otherwise the equal current gains checked after
    // the restart could come from the ramp alone.
    ASSERT_EQ(v.current_gain_left, left);

    voice_stop(&v);
    EXPECT_EQ(v.sample, nullptr);
    EXPECT_EQ(v.position_int, 0u);
    // The restart must keep the target gains, the ramped gains and the step, because only the
    // sample and the position are cleared by the stop.
    voice_start(&v, &sample.sample);

    EXPECT_EQ(v.gain_left, left);
    EXPECT_EQ(v.gain_right, right);
    EXPECT_EQ(v.current_gain_left, left);
    EXPECT_EQ(v.current_gain_right, right);
    EXPECT_EQ(v.step_frac, 1u << 31);
    EXPECT_EQ(v.step_int, 0);
}

// The step is the frequency over the player's rate, whatever that rate is.
TEST_F(VoiceTest, FrequencyBecomesA32Dot32StepClampedToItsRange) {
    // The cases fit a lower bound of 100 Hz (50 and -5 give 100's step) and an upper bound of
    // 705600 Hz. For example, 88201 at 44100 gives quotient 2 and remainder 1, and (1 << 32) /
    // 44100 rounds down to 97391. Likewise 705600 at 8000 gives 88 plus 0.2 of 2^32, which is
    // 858993459.
    const struct {
        int32_t frequency;
        int32_t rate;
        int32_t step_int;
        uint32_t step_frac;
    } cases[] = {
        {44100, 44100, 1, 0},     {22050, 44100, 0, 1u << 31}, {8363, 44100, 0, 814485521},
        {100, 44100, 0, 9739154}, {50, 44100, 0, 9739154},     {-5, 44100, 0, 9739154},
        {705600, 44100, 16, 0},   {1000000, 44100, 16, 0},     {88201, 44100, 2, 97391},
        {22050, 22050, 1, 0},     {44100, 22050, 2, 0},        {705600, 8000, 88, 858993459},
        {100, 96000, 0, 4473924}, {48000, 96000, 0, 1u << 31},
    };
    for (const auto& c : cases) {
        voice_set_frequency(&voice(0), c.frequency, c.rate);
        EXPECT_EQ(voice(0).step_int, c.step_int) << c.frequency << " Hz at " << c.rate << " Hz";
        EXPECT_EQ(voice(0).step_frac, c.step_frac) << c.frequency << " Hz at " << c.rate << " Hz";
    }
}

// The step's whole part is frequency ÷ rate and its fraction the remainder's 2^32 share, at the
// edges of the frequencies and of every rate's multiples, and with a voice whose step was
// computed before for other inputs.
TEST_F(VoiceTest, StepIsTheQuotientAndTheRemaindersShareAtTheEdges) {
    for (const int32_t rate : {int32_t{REEL_MIN_RATE}, 11025, 22050, 44100, 48000, int32_t{REEL_MAX_RATE}}) {
        for (const int32_t frequency : {FREQUENCY_MIN, FREQUENCY_MIN + 1, rate - 1, rate, rate + 1, 7 * rate - 1,
                                        7 * rate, 7 * rate + 1, FREQUENCY_MAX - 1, FREQUENCY_MAX}) {
            // Frequencies outside the range are clamped, which the previous test covers, so they
            // are skipped here; an example is rate - 1 when it falls below FREQUENCY_MIN.
            if (frequency < FREQUENCY_MIN || frequency > FREQUENCY_MAX) continue;
            voice_set_frequency(&voice(0), frequency, rate);
            EXPECT_EQ(voice(0).step_int, frequency / rate) << frequency << " Hz at " << rate << " Hz";
            // The remainder is widened to 64 bits before the shift, so it never overflows, and the
            // division rounds down.
            EXPECT_EQ(voice(0).step_frac, uint32_t((uint64_t(frequency % rate) << 32) / uint64_t(rate)))
                << frequency << " Hz at " << rate << " Hz";
        }
    }
}

// The cases fit right = volume × pan / 255 and left = volume × (255 - pan) / 255, rounded down,
// with pan held to 0..255 and each gain to 0..255. For example, volume 64 at pan 32 gives 55 and
// 8.
TEST_F(VoiceTest, GainsFollowALinearPanLawAndStayIn8Bits) {
    const struct {
        int32_t volume;
        int32_t pan;
        uint8_t left;
        uint8_t right;
    } cases[] = {
        {255, 0, 255, 0},
        {255, 255, 0, 255},
        {100, 128, 49, 50},
        {255, 128, 127, 128},
        {0, 77, 0, 0},
        {64, 32, 55, 8},
        // Panning slid past either end counts as that end.
        {127, 256, 0, 127},
        {255, 300, 0, 255},
        {255, -40, 255, 0},
        // A volume past 255 saturates rather than wraps.
        {600, 0, 255, 0},
        {300, 128, 149, 150},
        {-10, 128, 0, 0},
    };
    for (const auto& c : cases) {
        Voice& v = voice(9);
        voice_set_pan(&v, c.pan);
        voice_set_volume(&v, c.volume);
        EXPECT_EQ(v.gain_left, c.left) << "volume " << c.volume << " pan " << c.pan;
        EXPECT_EQ(v.gain_right, c.right) << "volume " << c.volume << " pan " << c.pan;
        // The volume and pan are stored as given, unclamped; only the gains are limited.
        EXPECT_EQ(v.volume, c.volume);
        EXPECT_EQ(v.pan, c.pan);

        // Either order of setting gives the same gains.
        voice_set_volume(&v, c.volume);
        // Setting them again in the other order must not change the gains, so the gains depend
        // only on the stored volume and pan.
        voice_set_pan(&v, c.pan);
        EXPECT_EQ(v.gain_left, c.left);
        EXPECT_EQ(v.gain_right, c.right);
    }
}

}  // namespace
