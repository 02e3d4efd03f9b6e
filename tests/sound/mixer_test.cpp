/*
 * Tests for the mixer. Each voice reads sample frames at a fixed-point position, interpolates
 * linearly between neighbouring frames and follows the sample's loop kind. It scales frames by
 * gains that ramp toward new targets, and adds the result into an interleaved left/right float
 * buffer. MixerTest starts voice 0 on a test sample through play(), then drives it with the
 * SoundTest helpers mix() and mix_into() and checks the voice fields they leave behind. The last
 * tests cover write_pcm16, which turns the float sums into clipped 16-bit values.
 */
#include <cmath>
#include <cstring>

#include "sound/mixer.h"
#include "tests/sound/sound_fixture.h"

namespace {

using namespace reel;

// Turns an 8-bit gain into the float factor that the expected values use: 255 * K is 1, and 51 * K
// is 0.2.
constexpr float K = 1.0f / 255.0f;

class MixerTest : public SoundTest {
protected:
    // Voice 0 on `sample` at `position` with step 1.0, full left, nothing right, no ramp.
    Voice& play(TestSample& sample, uint64_t position = 0) {
        // Always voice 0, so a second call in one test restarts the same voice, and a reference
        // from an earlier call names it too.
        Voice& v = voice(0);
        voice_start(&v, &sample.sample);
        set_position(v, position);
        set_step(v, ONE_FRAME);
        set_steady_gains(v, 255, 0);
        return v;
    }
};

TEST_F(MixerTest, InterpolatesLinearlyBetweenTwoFrames) {
    std::vector<int16_t> frames(100, 0);
    frames[10] = 1000;
    frames[11] = 2000;
    TestSample sample(frames, LOOP_OFF, 0, 100);
    // Position 10.5 frames lies halfway between 1000 and 2000, so at full left gain the left value
    // is 1500 and the right value stays 0.
    play(sample, 10 * ONE_FRAME + ONE_FRAME / 2);

    const std::vector<float> out = mix(1);

    EXPECT_EQ(out[0], 1500.0f);
    EXPECT_EQ(out[1], 0.0f);
}

TEST_F(MixerTest, AddsToWhatTheBufferHolds) {
    TestSample sample(std::vector<int16_t>(100, 300), LOOP_OFF, 0, 100);
    play(sample);
    // The voice adds 300 to each left slot of the two frames and leaves the right slots as they
    // were, because its right gain is 0.
    std::vector<float> out = {0.25f, -7.0f, 1e6f, 0.0f};

    mix_into(out.data(), 2);

    EXPECT_EQ(out, (std::vector<float>{300.25f, -7.0f, 1e6f + 300.0f, 0.0f}));
}

TEST_F(MixerTest, SampleWithoutLoopPlaysOnceThenTheVoiceIsIdle) {
    TestSample sample(counting_frames(100), LOOP_OFF, 0, 100);
    Voice& v = play(sample);

    const std::vector<float> out = mix(150);

    for (int j = 0; j < 150; ++j) {
        // The test expects frame j of counting_frames to hold j + 1; everything after the last
        // frame is silence.
        EXPECT_EQ(out[2 * j], j < 100 ? float(j + 1) : 0.0f) << "frame " << j;
    }
    // A sample that ends releases the voice, so its sample is null, its position is back at 0, and
    // later mixes add nothing.
    EXPECT_EQ(v.sample, nullptr);
    EXPECT_EQ(position_of(v), 0u);
    EXPECT_EQ(mix(10), std::vector<float>(20, 0.0f));
}

TEST_F(MixerTest, ForwardLoopGoesBackToItsStartAfterItsLastFrame) {
    TestSample sample(counting_frames(100), LOOP_FORWARD, 50, 50);
    Voice& v = play(sample);

    const std::vector<float> out = mix(230);

    for (int j = 0; j < 230; ++j) {
        // After frame 99 the read returns to frame 50 every 50 frames. Output 229 reads 50 + 129 %
        // 50 = frame 79, so the position ends at 80.
        const int frame = j < 100 ? j : 50 + (j - 100) % 50;
        EXPECT_EQ(out[2 * j], float(frame + 1)) << "output frame " << j;
    }
    EXPECT_EQ(position_of(v), 80 * ONE_FRAME);
    EXPECT_EQ(v.sample, &sample.sample);
}

TEST_F(MixerTest, PingPongTurnsOneUnitBeforeTheEndAndExactlyAtTheStart) {
    TestSample sample(counting_frames(100, 10), LOOP_PINGPONG, 50, 50);
    Voice& v = play(sample);

    const std::vector<float> forward = mix(100);
    EXPECT_EQ(forward[2 * 99], 1000.0f);
    // The forward pass stops one fixed-point unit short of the loop end and turns backward there.
    EXPECT_EQ(position_of(v), 100 * ONE_FRAME - 1);
    EXPECT_EQ(v.direction, DIRECTION_BACKWARD);

    const std::vector<float> backward = mix(50);
    // The guard frame repeats frame 99, so the turn is flat: 99.999.. and 98.999.. both read
    // (almost) frame 99.
    for (int j = 0; j < 50; ++j) {
        // The turn repeats frame 99 twice, and then each output reads one frame lower until frame
        // 50. That is exactly where the loop start turns the voice forward again, giving 510, 520
        // and 530.
        const int frame = std::min(99, 100 - j);
        EXPECT_NEAR(backward[2 * j], 10.0f * float(frame + 1), 1e-3) << "frame " << j;
    }
    EXPECT_EQ(position_of(v), 50 * ONE_FRAME);
    EXPECT_EQ(v.direction, DIRECTION_FORWARD);

    const std::vector<float> again = mix(3);
    EXPECT_EQ(again, (std::vector<float>{510.0f, 0.0f, 520.0f, 0.0f, 530.0f, 0.0f}));
}

TEST_F(MixerTest, RampFromSilenceToFullGainTakesRampLengthFrames) {
    TestSample sample(std::vector<int16_t>(1000, 1000), LOOP_OFF, 0, 1000);
    Voice& v = play(sample);
    // Both gains start at 0, so a pan of 0 with volume 255 sets a left target of 255. The ramp
    // climbs 1/128 of full gain per frame and reaches 1000 at frame 128.
    set_steady_gains(v, 0, 0);
    voice_set_pan(&v, 0);
    voice_set_volume(&v, 255);
    ASSERT_EQ(v.gain_left, 255);

    const std::vector<float> out = mix(129);

    for (int j = 0; j < 128; ++j) {
        EXPECT_EQ(out[2 * j], 1000.0f * float(j) / 128.0f) << "frame " << j;
        EXPECT_EQ(out[2 * j + 1], 0.0f);
    }
    EXPECT_EQ(out[2 * 128], 1000.0f);
    EXPECT_EQ(v.current_gain_left, 255);
    EXPECT_EQ(v.ramp_frames_left, 0);
}

TEST_F(MixerTest, RampCutByTheEndOfACallGoesOnWithTheSameStep) {
    TestSample sample(std::vector<int16_t>(1000, 1000), LOOP_OFF, 0, 1000);
    Voice& v = play(sample);
    set_steady_gains(v, 0, 0);
    v.gain_left = 255;

    mix(40);
    // After 40 of the 128 frames, 88 remain, and the step stays at 1/128.
    ASSERT_EQ(v.ramp_frames_left, 88);
    const float step = v.ramp_step_left;
    EXPECT_EQ(step, 1.0f / 128.0f);
    // 40 / 128 of full gain is 79.69, heard from here on as 80.
    EXPECT_EQ(v.current_gain_left, 80);

    const std::vector<float> out = mix(89);

    // The next call starts from the rounded gain 80, not from 40/128 of full gain, and adds the
    // same step each frame. Only the last of the 88 frames reaches the target exactly.
    double gain = double(80.0f * K);
    for (int j = 0; j < 88; ++j) {
        EXPECT_EQ(out[2 * j], float(1000.0 * gain)) << "frame " << j;
        gain += double(step);
    }
    EXPECT_EQ(out[2 * 88], 1000.0f);
    EXPECT_EQ(v.current_gain_left, 255);
    EXPECT_EQ(v.ramp_frames_left, 0);
}

TEST_F(MixerTest, NewTargetDuringARampStartsAFullRampFromTheGainReached) {
    TestSample sample(std::vector<int16_t>(1000, 1000), LOOP_OFF, 0, 1000);
    Voice& v = play(sample);
    set_steady_gains(v, 0, 0);
    v.gain_left = 255;
    mix(64);
    ASSERT_EQ(v.current_gain_left, 128);  // 127.5, ties to even

    v.gain_left = 0;
    const std::vector<float> out = mix(10);

    EXPECT_EQ(v.ramp_target_left, 0);
    // The new target starts a fresh 128-frame ramp from the gain reached. Ten frames leave 118,
    // and the step covers -128 gain units over 128 frames.
    EXPECT_EQ(v.ramp_frames_left, 118);
    EXPECT_EQ(v.ramp_step_left, float(-128.0 * double(K) * double(1.0f / 128.0f)));
    EXPECT_EQ(out[0], float(1000.0 * double(128.0f * K)));
}

// Each call ends the segment and rounds the gain reached; toward 0 the last rounding lands
// below -0.5, which must not wrap around to full gain.
TEST_F(MixerTest, RampTowardSilenceInOneFrameCallsEndsAtZeroGain) {
    TestSample sample(std::vector<int16_t>(1000, 1000), LOOP_OFF, 0, 1000);
    Voice& v = play(sample);
    set_steady_gains(v, 255, 0);
    v.gain_left = 0;

    // 128 calls of one frame each, so the rounded gain is stored after every frame.
    for (int call = 0; call < 128; ++call) mix(1);

    EXPECT_EQ(v.ramp_frames_left, 0);
    EXPECT_EQ(v.current_gain_left, 0);
    EXPECT_EQ(mix(1)[0], 0.0f);
}

TEST_F(MixerTest, SilentSampleIsNeverReadAndEndsAtOnce) {
    // A step of 0 would never move the position, so the silent sample has to end the voice without
    // depending on its position.
    for (const uint64_t step : {uint64_t(0), ONE_FRAME}) {
        Voice& v = voice(3);
        ASSERT_TRUE(voice_start(&v, &silent_sample));
        set_step(v, step);
        set_steady_gains(v, 0, 0);
        v.gain_left = 200;

        EXPECT_EQ(mix(16), std::vector<float>(32, 0.0f));

        EXPECT_EQ(v.sample, nullptr);
        EXPECT_EQ(position_of(v), 0u);
        // The ramp toward the new gain is set up as for any segment.
        EXPECT_EQ(v.ramp_target_left, 200);
        EXPECT_EQ(v.ramp_frames_left, 128);
        EXPECT_EQ(v.current_gain_left, 0);
    }
}

// The division drops the low 8 bits of the distance, so a segment can stop just short of the
// loop end; one loop length back, with a loop start of 0, is just below frame 0.
TEST_F(MixerTest, ForwardLoopFromZeroWrapsAPositionJustShortOfItsEnd) {
    for (const uint32_t loop_length : {1u, 64u, 100u}) {
        TestSample sample(counting_frames(loop_length, 7), LOOP_FORWARD, 0, loop_length);
        // Starts one fixed-point unit before the loop end, which is the position a segment may
        // stop at.
        Voice& v = play(sample, loop_length * ONE_FRAME - 1);

        const std::vector<float> out = mix(3);

        // Frame 0 stands in for the position below it; then the loop goes on from its start.
        EXPECT_EQ(out[0], 7.0f) << "loop length " << loop_length;
        if (loop_length == 1) {
            EXPECT_EQ(out, (std::vector<float>{7.0f, 0.0f, 7.0f, 0.0f, 7.0f, 0.0f}));
            // With a one-frame loop, going back one loop length leaves the position one unit below
            // 0, wrapped in 64 bits; every read then clamps to frame 0.
            EXPECT_EQ(position_of(v), uint64_t(0) - 1);
        } else {
            EXPECT_NEAR(out[2], 14.0f, 1e-3) << "loop length " << loop_length;
            EXPECT_NEAR(out[4], 21.0f, 1e-3) << "loop length " << loop_length;
            // One unit below 0, then three frames on, ends one unit below frame 3.
            EXPECT_EQ(position_of(v), 3 * ONE_FRAME - 1) << "loop length " << loop_length;
        }
    }
}

TEST_F(MixerTest, PositionFarBelowFrameZeroReadsFrameZeroUntilItGetsThere) {
    TestSample sample(counting_frames(100), LOOP_OFF, 0, 100);
    Voice& v = play(sample);
    // Puts the integer part 16 frames below frame 0. Reads clamp to frame 0 (value 1) for 16
    // outputs, then move on from frame 0, ending at frame 4.
    v.position_int = uint32_t(-16);

    const std::vector<float> out = mix(20);

    for (int j = 0; j < 20; ++j) {
        EXPECT_EQ(out[2 * j], j < 16 ? 1.0f : float(j - 16 + 1)) << "frame " << j;
    }
    EXPECT_EQ(position_of(v), 4 * ONE_FRAME);
}

TEST_F(MixerTest, PingPongWithLoopStartZeroNeverReadsBeforeFrameZero) {
    TestSample sample(counting_frames(8, 10), LOOP_PINGPONG, 0, 8);

    // Moving backward 100 units above frame 0: the distance rounds to nothing, the reflection
    // leaves the position 101 units below frame 0, moving forward.
    Voice& near_start = play(sample, 100);
    near_start.direction = DIRECTION_BACKWARD;
    std::vector<float> out = mix(2);
    EXPECT_EQ(out[0], 10.0f);
    EXPECT_NEAR(out[2], 20.0f, 1e-3);
    EXPECT_EQ(near_start.direction, DIRECTION_FORWARD);
    // Starting 101 units below frame 0 and moving forward, two frames end 101 units below frame 2.
    EXPECT_EQ(position_of(near_start), 2 * ONE_FRAME - 101);

    // A step whose low bits the division drops overshoots: the last frame of the backward
    // segment lies below frame 0.
    Voice& overshoot = play(sample, 2 * ONE_FRAME + 256);
    overshoot.direction = DIRECTION_BACKWARD;
    // This is 255 units more than one frame per output, so the backward segment overshoots frame 0
    // on its third output, which still reads frame 0 (value 10).
    set_step(overshoot, ONE_FRAME + 255);
    out = mix(3);
    EXPECT_EQ(out[4], 10.0f);
    EXPECT_EQ(overshoot.direction, DIRECTION_FORWARD);
    EXPECT_LT(overshoot.position_int, 8u);
}

TEST_F(MixerTest, PingPongWithAStepLongerThanTheLoopStaysInside) {
    // The loop is frame 10 alone; the frames that its reads may touch hold 1000, all others -1000.
    std::vector<int16_t> frames(20, -1000);
    // Frames 9 through 12 hold 1000, so any read outside them would show -1000 in the output.
    for (int i = 9; i <= 12; ++i) frames[i] = 1000;
    TestSample sample(frames, LOOP_PINGPONG, 10, 1);
    Voice& v = play(sample, 9 * ONE_FRAME);
    set_step(v, 16 * ONE_FRAME + 12345);

    for (int call = 0; call < 200; ++call) {
        ASSERT_EQ(mix(7), (std::vector<float>{1000, 0, 1000, 0, 1000, 0, 1000, 0, 1000, 0, 1000, 0, 1000, 0}))
            << "call " << call;
        // Over 200 calls of 7 frames, the step of more than 16 frames keeps reflecting inside
        // frames 9 to 11.
        ASSERT_GE(v.position_int, 9u);
        ASSERT_LE(v.position_int, 11u);
    }
}

TEST_F(MixerTest, EveryPlayingVoiceAddsIntoTheSameFrames) {
    TestSample low(std::vector<int16_t>(50, 100), LOOP_OFF, 0, 50);
    TestSample high(std::vector<int16_t>(50, 1000), LOOP_OFF, 0, 50);
    play(low);
    // Voice 200 adds 1000 * 0.2 on the left and 1000 on the right. Voice 0 adds 100 on the left
    // and nothing on the right.
    voice_start(&voice(200), &high.sample);
    set_step(voice(200), ONE_FRAME);
    set_steady_gains(voice(200), 51, 255);

    const std::vector<float> out = mix(2);

    const float left = float(100.0 + 1000.0 * double(51.0f * K));
    EXPECT_EQ(out, (std::vector<float>{left, 1000.0f, left, 1000.0f}));
}

TEST_F(MixerTest, NothingHappensForNoFrames) {
    TestSample sample(counting_frames(100), LOOP_OFF, 0, 100);
    Voice& v = play(sample, 5 * ONE_FRAME);
    // Any segment that ran would start a ramp toward this new target, so ramp_frames_left still at
    // 0 shows that no segment ran.
    v.gain_left = 0;
    float guard = 42.0f;

    mix_into(&guard, 0);
    mix_into(&guard, -3);

    EXPECT_EQ(guard, 42.0f);
    EXPECT_EQ(position_of(v), 5 * ONE_FRAME);
    EXPECT_EQ(v.ramp_frames_left, 0);
}

TEST(WritePcm16, RoundsToNearestEvenAndClips) {
    // Halves round to the even neighbour, and values beyond the 16-bit range clip to 32767 or
    // -32768.
    const struct {
        float mixed;
        int16_t pcm;
    } cases[] = {
        {2.5f, 2},           {-1.5f, -2},         {3.5f, 4},         {-2.5f, -2},       {0.4999f, 0},
        {1.5001f, 2},        {32767.4f, 32767},   {32767.5f, 32767}, {40000.0f, 32767}, {-32768.0f, -32768},
        {-32768.6f, -32768}, {-40000.0f, -32768}, {1e30f, 32767},    {-1e30f, -32768},
    };
    std::vector<float> mix;
    for (const auto& c : cases) {
        mix.push_back(c.mixed);
    }
    // Filled with a pattern that no case expects, so a value that is never written shows as a
    // failure.
    std::vector<int16_t> pcm(mix.size(), 0x5555);

    write_pcm16(pcm.data(), mix.data(), int32_t(mix.size()));

    for (size_t i = 0; i < mix.size(); ++i) {
        EXPECT_EQ(pcm[i], cases[i].pcm) << "from " << cases[i].mixed;
    }
}

TEST(WritePcm16, WritesNothingForNoFramesOrNoBuffer) {
    const float mix[2] = {100.0f, 200.0f};
    int16_t pcm[2] = {7, 7};

    // A count of zero or less, or a null buffer on either side, writes nothing into pcm.
    write_pcm16(pcm, mix, 0);
    write_pcm16(pcm, mix, -1);
    write_pcm16(pcm, nullptr, 1);
    write_pcm16(nullptr, mix, 1);

    EXPECT_EQ(pcm[0], 7);
    EXPECT_EQ(pcm[1], 7);
}

}  // namespace
