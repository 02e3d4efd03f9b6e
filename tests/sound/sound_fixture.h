// Samples built in memory as the loader leaves them, and a pool of Voices of the test's own, mixed
// as a player at 44,100 Hz mixes them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "records/records.h"
#include "sound/mixer.h"
#include "sound/voice.h"

namespace reel {

// A Sample with its own frames, the spare frames after them and the guard frame at the loop end:
// the loop start's frame for forward loops and plain samples, the last frame for ping-pong.
struct TestSample {
    std::vector<int16_t> frames;
    Sample sample{};

    TestSample(std::vector<int16_t> values, uint8_t loop_mode, uint32_t loop_start, uint32_t loop_length)
        : frames(std::move(values)) {
        const uint32_t length = uint32_t(frames.size());
        const uint32_t end = loop_start + loop_length;
        frames.resize(length + SAMPLE_SPARE_FRAMES, 0);
        frames[end] = loop_mode == LOOP_PINGPONG ? frames[end - 1] : frames[loop_start];
        sample.data = frames.data();
        sample.length = length;
        sample.loop_start = loop_start;
        sample.loop_length = loop_length;
        sample.loop_mode = loop_mode;
        sample.bits = 16;
    }
};

// Frames 1, 2, 3, ... times `scale`, so that a frame read at a whole position names itself.
inline std::vector<int16_t> counting_frames(uint32_t length, int16_t scale = 1) {
    std::vector<int16_t> frames(length);
    for (uint32_t i = 0; i < length; ++i) frames[i] = int16_t((i + 1) * scale);
    return frames;
}

constexpr uint64_t ONE_FRAME = uint64_t(1) << 32;
// A player's gain ramp at 44,100 Hz (the block tests check the player's own figure).
constexpr int32_t RAMP_LENGTH = 128;

inline uint64_t position_of(const Voice& voice) { return (uint64_t(voice.position_int) << 32) | voice.position_frac; }

inline void set_position(Voice& voice, uint64_t position) {
    voice.position_int = uint32_t(position >> 32);
    voice.position_frac = uint32_t(position);
}

inline void set_step(Voice& voice, uint64_t step) {
    voice.step_int = int32_t(step >> 32);
    voice.step_frac = uint32_t(step);
}

// Gains already reached, so no ramp runs.
inline void set_steady_gains(Voice& voice, uint8_t left, uint8_t right) {
    voice.gain_left = voice.current_gain_left = voice.ramp_target_left = left;
    voice.gain_right = voice.current_gain_right = voice.ramp_target_right = right;
    voice.ramp_frames_left = 0;
}

class SoundTest : public ::testing::Test {
protected:
    // As many as a player that shares its voices has, all idle.
    std::vector<Voice> pool = std::vector<Voice>(MAX_CHANNELS, Voice{});

    Voice& voice(int32_t number) { return pool[size_t(number)]; }

    // Mixes `frames` frames of every Voice of the pool into a fresh buffer.
    std::vector<float> mix(int32_t frames) {
        std::vector<float> out(2 * size_t(frames), 0.0f);
        mix_into(out.data(), frames);
        return out;
    }
    void mix_into(float* out, int32_t frames) {
        mix_voices(out, pool.data(), int32_t(pool.size()), frames, RAMP_LENGTH);
    }
};

}  // namespace reel
