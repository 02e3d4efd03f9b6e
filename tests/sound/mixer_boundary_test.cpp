// A segment that a ramp cuts on the frame where the position has just passed the loop's boundary.
// The frames to the boundary come from a division in 2^-24 frame units, which can count one frame
// more than it takes to pass it; the voice must still wrap or turn there, and never play on out
// of its loop and past the end of its Sample.
#include <cmath>

#include "tests/sound/sound_fixture.h"

namespace {

using namespace reel;
using MixerBoundaryTest = SoundTest;

TEST_F(MixerBoundaryTest, RampEndingJustPastTheLoopEndStillLoops) {
    for (const uint8_t mode : {LOOP_FORWARD, LOOP_PINGPONG}) {
        // Frames 2 to 7 loop; frame i holds i + 1, so nothing in the loop reads above 8.
        TestSample sample(counting_frames(29), mode, 2, 6);
        Voice& v = voice(0);
        ASSERT_TRUE(voice_start(&v, &sample.sample));
        // From 3 + 546 units at a step one unit short of a frame, the loop end is passed after 5
        // frames, where the division counts 6.
        set_position(v, 3 * ONE_FRAME + 546);
        set_step(v, ONE_FRAME - 1);
        set_steady_gains(v, 255, 255);
        // A ramp with those 5 frames to go.
        v.gain_left = v.ramp_target_left = 128;
        v.ramp_step_left = -1.0f / 256.0f;
        v.ramp_frames_left = 5;

        const std::vector<float> out = mix(200);

        for (size_t i = 0; i < out.size(); ++i) {
            ASSERT_LE(std::fabs(out[i]), 8.0f) << "loop mode " << int(mode) << ", value " << i;
        }
        EXPECT_GE(v.position_int, 2u) << "loop mode " << int(mode);
        EXPECT_LE(v.position_int, 8u) << "loop mode " << int(mode);
    }
}

}  // namespace
