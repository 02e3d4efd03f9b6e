// Every vector frame loop this build has, forced in turn, against the scalar loop on randomised
// voices: the mix buffer must come out the same bit for bit and every Voice in the same state.
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "player/player.h"
#include "sound/mixer_paths.h"
#include "tests/sound/sound_fixture.h"

namespace {

using namespace reel;

constexpr int VOICES = 4;
constexpr int CALLS = 6;

// One voice's start: its Sample and the Voice fields the mixer reads and writes.
struct VoiceCase {
    std::unique_ptr<TestSample> sample;
    uint64_t position;
    uint64_t step;
    int32_t direction;
    uint8_t gain_left, gain_right;        // targets at the start
    uint8_t current_left, current_right;  // gains reached: different from the targets starts a ramp
    uint8_t later_left, later_right;      // targets from a random call on, which restarts the ramp
    int later_call;
};

struct Scenario {
    int32_t rate;
    VoiceCase voices[VOICES];
    int32_t call_frames[CALLS];
    std::vector<float> mix;  // what the buffer holds before the first call
};

// Steps from 0 to the largest that voice_set_frequency gives at `rate`.
uint64_t random_step(std::mt19937& random, int32_t rate) {
    const uint64_t largest = (uint64_t(FREQUENCY_MAX) << 32) / uint64_t(rate);
    const uint64_t steps[] = {
        0,           1,      255, 256, 0xFFFFFFFF, uint64_t(1) << 31, uint64_t(1) << 32, (uint64_t(3) << 32) + 12345,
        largest - 1, largest};
    std::uniform_int_distribution<uint64_t> any(0, largest);
    const size_t pick = random() % (std::size(steps) + 4);
    return pick < std::size(steps) ? steps[pick] : any(random);
}

// Loops of any length, or tiny loops alone: 1 to 4 frames, where every segment ends at the loop's
// boundary after a frame or a few, or several times within one frame at a large step.
enum class Loops { any, tiny };

VoiceCase random_voice(std::mt19937& random, int32_t rate, Loops loops) {
    VoiceCase c{};
    const uint32_t length = loops == Loops::tiny ? 1 + random() % 6
                            : random() % 4 == 0  ? 1 + random() % 3000
                                                 : 1 + random() % 40;
    std::vector<int16_t> frames(length);
    std::uniform_int_distribution<int> sample_value(-32768, 32767);
    for (int16_t& frame : frames) {
        // Full-scale extremes now and then: the largest differences between neighbours.
        frame = int16_t(random() % 8 == 0 ? (random() % 2 ? 32767 : -32768) : sample_value(random));
    }
    const uint8_t modes[] = {LOOP_OFF, LOOP_FORWARD, LOOP_PINGPONG};
    const uint8_t mode = loops == Loops::tiny ? modes[1 + random() % 2] : modes[random() % std::size(modes)];
    const uint32_t loop_start = mode == LOOP_OFF ? 0 : random() % length;
    const uint32_t longest_loop = loops == Loops::tiny ? std::min(length - loop_start, 4u) : length - loop_start;
    const uint32_t loop_length = mode == LOOP_OFF ? length : 1 + random() % longest_loop;
    c.sample = std::make_unique<TestSample>(frames, mode, loop_start, loop_length);

    const uint32_t end = loop_start + loop_length;
    switch (random() % 4) {
        case 0:  // a little below frame 0, where frame 0 stands in
            c.position = uint64_t(0) - (random() % (3 * ONE_FRAME));
            break;
        case 1:  // just short of the end
            c.position = (uint64_t(end) << 32) - 1 - random() % 1024;
            break;
        default: c.position = (uint64_t(random() % end) << 32) | random();
    }
    c.step = random_step(random, rate);
    c.direction = mode == LOOP_PINGPONG && random() % 2 ? DIRECTION_BACKWARD : DIRECTION_FORWARD;
    if (c.direction == DIRECTION_BACKWARD && int64_t(c.position) < int64_t(uint64_t(loop_start) << 32)) {
        c.position = (uint64_t(loop_start) << 32) | random();
    }
    const auto gain = [&] { return uint8_t(random() % 3 == 0 ? (random() % 2) * 255 : random() % 256); };
    c.gain_left = gain();
    c.gain_right = gain();
    c.current_left = random() % 2 ? c.gain_left : gain();
    c.current_right = random() % 2 ? c.gain_right : gain();
    c.later_left = gain();
    c.later_right = gain();
    c.later_call = int(random() % (CALLS + 1));
    return c;
}

Scenario random_scenario(std::mt19937& random, Loops loops) {
    Scenario s;
    const int32_t rates[] = {44100, 44100, 48000, 22050};
    s.rate = rates[random() % std::size(rates)];
    for (VoiceCase& v : s.voices) v = random_voice(random, s.rate, loops);
    int32_t total = 0;
    for (int32_t& frames : s.call_frames) {
        // Single frames, short calls and whole blocks: segments of every length, ramps cut
        // anywhere; now and then a call far longer than a block.
        const int32_t lengths[] = {1, 1 + int32_t(random() % 7), 1 + int32_t(random() % 200), 884};
        frames = random() % 64 == 0 ? 20000 : lengths[random() % std::size(lengths)];
        total += frames;
    }
    std::uniform_real_distribution<float> held(-40000.0f, 40000.0f);
    for (int32_t i = 0; i < 2 * total; ++i) s.mix.push_back(held(random));
    return s;
}

struct Outcome {
    std::vector<float> mix;
    std::vector<Voice> voices;  // after each call
};

// The gain ramp of a player at `rate`.
int32_t ramp_length_at(int32_t rate) {
    const reel_player_options options = reel_player_default_options(rate);
    reel_player* player = reel_player_open(&options, nullptr);
    EXPECT_NE(player, nullptr) << rate << " Hz";
    const int32_t length = player ? player_of(player)->ramp_length : 0;
    reel_player_close(player);
    return length;
}

// Plays the scenario from its start on a fresh pool with the mixer on `path`, as a player at the
// scenario's rate mixes it.
Outcome play(const Scenario& s, MixPath path) {
    EXPECT_TRUE(mixer_use_path(path));
    const int32_t ramp_length = ramp_length_at(s.rate);
    std::vector<Voice> pool(MAX_CHANNELS, Voice{});
    for (int n = 0; n < VOICES; ++n) {
        const VoiceCase& c = s.voices[n];
        Voice& v = pool[n * 37];  // spread over the pool, idle voices between them
        voice_start(&v, &c.sample->sample);
        set_position(v, c.position);
        set_step(v, c.step);
        v.direction = c.direction;
        set_steady_gains(v, c.current_left, c.current_right);
        v.gain_left = c.gain_left;
        v.gain_right = c.gain_right;
    }
    Outcome outcome{s.mix, {}};
    float* out = outcome.mix.data();
    for (int call = 0; call < CALLS; ++call) {
        for (int n = 0; n < VOICES; ++n) {
            if (s.voices[n].later_call == call) {
                pool[n * 37].gain_left = s.voices[n].later_left;
                pool[n * 37].gain_right = s.voices[n].later_right;
            }
        }
        mix_voices(out, pool.data(), int32_t(pool.size()), s.call_frames[call], ramp_length);
        out += 2 * s.call_frames[call];
        for (int n = 0; n < VOICES; ++n) outcome.voices.push_back(pool[n * 37]);
    }
    return outcome;
}

std::string describe(const Scenario& s) {
    std::ostringstream text;
    text << "rate " << s.rate << ", calls";
    for (int32_t frames : s.call_frames) text << " " << frames;
    for (const VoiceCase& c : s.voices) {
        const Sample& sample = c.sample->sample;
        text << "\n  voice: length " << sample.length << " loop mode " << int(sample.loop_mode) << " "
             << sample.loop_start << "+" << sample.loop_length << ", position " << c.position << " step " << c.step
             << " direction " << c.direction << ", gains " << int(c.current_left) << "/" << int(c.current_right)
             << " to " << int(c.gain_left) << "/" << int(c.gain_right) << ", then " << int(c.later_left) << "/"
             << int(c.later_right) << " from call " << c.later_call;
    }
    return text.str();
}

class MixerPathTest : public ::testing::TestWithParam<MixPath> {
protected:
    void SetUp() override {
        if (!mixer_path_runs(GetParam()))
            GTEST_SKIP() << mixer_path_name(GetParam()) << " is not built or not on this CPU";
    }
    void TearDown() override { mixer_use_path(default_path); }

    const MixPath default_path = mixer_path();
};

// Plays `count` random scenarios on the scalar loop and on the path under test, and compares them.
void expect_paths_agree(MixPath path, Loops loops, uint32_t seed, int count) {
    std::mt19937 random(seed);
    for (int scenario = 0; scenario < count; ++scenario) {
        const Scenario s = random_scenario(random, loops);

        const Outcome expected = play(s, MixPath::scalar);
        const Outcome actual = play(s, path);

        ASSERT_EQ(mixer_path(), path);
        for (size_t i = 0; i < expected.mix.size(); ++i) {
            // Bit for bit: the same float, and the same zero's sign.
            uint32_t expected_bits, actual_bits;
            std::memcpy(&expected_bits, &expected.mix[i], 4);
            std::memcpy(&actual_bits, &actual.mix[i], 4);
            ASSERT_EQ(actual_bits, expected_bits)
                << "scenario " << scenario << ", value " << i << " of " << expected.mix.size() << ": " << actual.mix[i]
                << " instead of " << expected.mix[i] << "\n"
                << describe(s);
        }
        for (size_t i = 0; i < expected.voices.size(); ++i) {
            const Voice& e = expected.voices[i];
            const Voice& a = actual.voices[i];
            const auto state = [](const Voice& v) {
                return std::make_tuple(v.sample != nullptr, position_of(v), v.direction, v.current_gain_left,
                                       v.current_gain_right, v.ramp_target_left, v.ramp_target_right, v.ramp_step_left,
                                       v.ramp_step_right, v.ramp_frames_left);
            };
            ASSERT_EQ(state(a), state(e))
                << "scenario " << scenario << ", call " << i / VOICES << ", voice " << i % VOICES << "\n"
                << describe(s);
        }
    }
}

TEST_P(MixerPathTest, MixesEveryRandomVoiceAsTheScalarLoopDoes) {
    expect_paths_agree(GetParam(), Loops::any, 20240611, 3000);
}

TEST_P(MixerPathTest, MixesTinyLoopsAsTheScalarLoopDoes) {
    expect_paths_agree(GetParam(), Loops::tiny, 20261215, 1500);
}

INSTANTIATE_TEST_SUITE_P(EveryVectorPath, MixerPathTest,
                         ::testing::Values(MixPath::sse2, MixPath::avx2, MixPath::avx512_gather,
                                           MixPath::avx512_broadcast),
                         [](const ::testing::TestParamInfo<MixPath>& info) {
                             return std::string(mixer_path_name(info.param));
                         });

// Unforced, the mixer takes the path it timed fastest at first use: the same one on every thread
// that asks first at once (each test runs in a process of its own, so this is the first use), one
// that runs here, and a vector one wherever this build has them.
TEST(MixerPath, TimedPathIsOneVectorPathThatRunsForEveryThread) {
    std::vector<MixPath> chosen(4, MixPath::scalar);
    std::vector<std::thread> threads;
    for (MixPath& path : chosen) {
        threads.emplace_back([&path] { path = mixer_path(); });
    }
    for (std::thread& thread : threads) thread.join();
    for (const MixPath path : chosen) {
        EXPECT_EQ(path, chosen[0]) << mixer_path_name(path) << " and " << mixer_path_name(chosen[0]);
    }
    EXPECT_TRUE(mixer_path_runs(chosen[0])) << mixer_path_name(chosen[0]);
    if (mixer_path_runs(MixPath::sse2)) {
        EXPECT_NE(chosen[0], MixPath::scalar);
    }
}

// A forced path stays until another is chosen; one that cannot run here is refused and changes
// nothing.
TEST(MixerPath, ForcedPathIsTheOneUsedUntilAnotherIsChosen) {
    const MixPath default_path = mixer_path();
    for (const MixPath path : EVERY_MIX_PATH) {
        ASSERT_TRUE(mixer_use_path(MixPath::scalar));
        EXPECT_EQ(mixer_use_path(path), mixer_path_runs(path)) << mixer_path_name(path);
        EXPECT_EQ(mixer_path(), mixer_path_runs(path) ? path : MixPath::scalar) << mixer_path_name(path);
    }
    EXPECT_TRUE(mixer_path_runs(default_path));
    mixer_use_path(default_path);
}

// A voice at gain 0 on both sides leaves the buffer's values as they were and moves on through
// its loops exactly as the same voice heard does.
TEST(SilentVoice, MovesOnAsWhenHeardAndLeavesTheBufferAsItWas) {
    constexpr int CALLS_MADE = 40;
    constexpr int32_t FRAMES = 150;
    for (const uint8_t mode : {LOOP_OFF, LOOP_FORWARD, LOOP_PINGPONG}) {
        TestSample sample(counting_frames(300, 3), mode, 40, 200);
        std::vector<Voice> pool(MAX_CHANNELS, Voice{});
        Voice& v = pool[0];
        const auto start = [&](uint8_t gain) {
            voice_start(&v, &sample.sample);
            set_position(v, 17 * ONE_FRAME + 99);
            set_step(v, 3 * ONE_FRAME / 2 + 7);
            set_steady_gains(v, gain, gain);
        };
        start(200);
        std::vector<Voice> heard;
        std::vector<float> scratch(2 * FRAMES);
        for (int call = 0; call < CALLS_MADE; ++call) {
            mix_voices(scratch.data(), pool.data(), int32_t(pool.size()), FRAMES, RAMP_LENGTH);
            heard.push_back(v);
        }

        start(0);
        for (int call = 0; call < CALLS_MADE; ++call) {
            std::vector<float> held(2 * FRAMES);
            for (size_t i = 0; i < held.size(); ++i) held[i] = float(i) - 100.25f;
            std::vector<float> out = held;

            mix_voices(out.data(), pool.data(), int32_t(pool.size()), FRAMES, RAMP_LENGTH);

            ASSERT_EQ(out, held) << "loop mode " << int(mode) << ", call " << call;
            ASSERT_EQ(v.sample, heard[call].sample) << "loop mode " << int(mode) << ", call " << call;
            ASSERT_EQ(position_of(v), position_of(heard[call])) << "loop mode " << int(mode) << ", call " << call;
            ASSERT_EQ(v.direction, heard[call].direction) << "loop mode " << int(mode) << ", call " << call;
        }
    }
}

// The vector conversion and the scalar one for the last few values both round as nearbyint does.
TEST(WritePcm16, RoundsEveryValueAsNearbyintAndClips) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> any(-50000.0f, 50000.0f);
    std::vector<float> mix;
    for (int i = -33000; i <= 33000; ++i) {
        mix.push_back(float(i) + 0.5f);  // every tie in range, and past both ends
        mix.push_back(float(i));
        mix.push_back(std::nextafter(float(i) + 0.5f, 0.0f));
    }
    for (int i = 0; i < 100000; ++i) mix.push_back(any(random));
    // Whole frames, 4n + 3 of them: three past the last group of four.
    mix.resize(mix.size() - mix.size() % 8 - 2);

    std::vector<int16_t> pcm(mix.size());
    write_pcm16(pcm.data(), mix.data(), int32_t(mix.size()));

    for (size_t i = 0; i < mix.size(); ++i) {
        const float expected = std::min(std::max(std::nearbyint(mix[i]), -32768.0f), 32767.0f);
        ASSERT_EQ(pcm[i], int16_t(expected)) << "from " << mix[i] << " at " << i;
    }
}

}  // namespace
