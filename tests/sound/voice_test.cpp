#include <cstring>

#include "sound/voice.h"
#include "tests/sound/sound_fixture.h"

namespace {

using VoiceTest = SoundTest;

TEST_F(VoiceTest, StartWithoutSampleReturnsMinusOneAndChangesNothing) {
    TestSample sample(counting_frames(100), LOOP_OFF, 0, 100);
    ASSERT_EQ(voice_start(7, &sample.sample), 7);
    voice(7).position_int = 33;
    voice(7).start_offset = 12;
    Voice before;
    std::memcpy(&before, &voice(7), sizeof(Voice));

    EXPECT_EQ(voice_start(7, nullptr), -1);

    EXPECT_EQ(std::memcmp(&before, &voice(7), sizeof(Voice)), 0);
}

TEST(VoiceWithoutPool, StartReturnsMinusOne) {
    snd_close();
    TestSample sample(counting_frames(100), LOOP_OFF, 0, 100);
    EXPECT_EQ(voice_start(0, &sample.sample), -1);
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
        v.position_frac = 0x1234;
        v.direction = DIRECTION_BACKWARD;

        EXPECT_EQ(voice_start(1, &sample.sample), 1);

        EXPECT_EQ(v.sample, &sample.sample);
        EXPECT_EQ(v.position_int, c.first_frame) << "offset " << c.start_offset;
        EXPECT_EQ(v.position_frac, 0u);
        EXPECT_EQ(v.start_offset, 0u);
        EXPECT_EQ(v.direction, DIRECTION_FORWARD);
    }
}

TEST_F(VoiceTest, StopThenStartKeepsTheGainsAndTheStep) {
    TestSample sample(counting_frames(100), LOOP_OFF, 0, 100);
    Voice& v = voice(2);
    voice_start(2, &sample.sample);
    voice_set_frequency(&v, 22050);
    voice_set_pan(&v, 64);
    voice_set_volume(&v, 200);
    mix(300);  // the ramp reaches the gains; the sample ends
    const uint8_t left = v.gain_left;
    const uint8_t right = v.gain_right;
    ASSERT_EQ(v.current_gain_left, left);

    voice_stop(2);
    EXPECT_EQ(v.sample, nullptr);
    EXPECT_EQ(v.position_int, 0u);
    voice_start(2, &sample.sample);

    EXPECT_EQ(v.gain_left, left);
    EXPECT_EQ(v.gain_right, right);
    EXPECT_EQ(v.current_gain_left, left);
    EXPECT_EQ(v.current_gain_right, right);
    EXPECT_EQ(v.step_frac, 1u << 31);
    EXPECT_EQ(v.step_int, 0);
}

TEST_F(VoiceTest, FrequencyBecomesA32Dot32StepClampedToItsRange) {
    const struct {
        int32_t frequency;
        int32_t step_int;
        uint32_t step_frac;
    } cases[] = {
        {44100, 1, 0},    {22050, 0, 1u << 31}, {8363, 0, 814485521}, {100, 0, 9739154}, {50, 0, 9739154},
        {-5, 0, 9739154}, {705600, 16, 0},      {1000000, 16, 0},     {88201, 2, 97391},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(voice_set_frequency(&voice(0), c.frequency));
        EXPECT_EQ(voice(0).step_int, c.step_int) << c.frequency << " Hz";
        EXPECT_EQ(voice(0).step_frac, c.step_frac) << c.frequency << " Hz";
    }
}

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
        EXPECT_TRUE(voice_set_pan(&v, c.pan));
        EXPECT_TRUE(voice_set_volume(&v, c.volume));
        EXPECT_EQ(v.gain_left, c.left) << "volume " << c.volume << " pan " << c.pan;
        EXPECT_EQ(v.gain_right, c.right) << "volume " << c.volume << " pan " << c.pan;
        EXPECT_EQ(v.volume, c.volume);
        EXPECT_EQ(v.pan, c.pan);

        // Either order of setting gives the same gains.
        voice_set_volume(&v, c.volume);
        voice_set_pan(&v, c.pan);
        EXPECT_EQ(v.gain_left, c.left);
        EXPECT_EQ(v.gain_right, c.right);
    }
}

}  // namespace
