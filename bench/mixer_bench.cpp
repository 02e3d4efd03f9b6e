// Mixes 32 looping voices at different steps into 884-frame blocks, 10 seconds of output at
// 44,100 Hz per iteration, and reports voice-frames mixed per second: on the frame loop the
// mixer picks for this CPU, and on each one this build and CPU have, forced. And the worst case
// for the mixer's segments: all 256 voices on loops of a frame or a few, where a segment ends at
// the loop's boundary every frame or few.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "records/records.h"
#include "sound/mixer.h"
#include "sound/mixer_paths.h"
#include "sound/voice.h"

namespace {

using namespace reel;

constexpr int32_t RATE = 44100;
constexpr int32_t RAMP_LENGTH = 128;  // a player's at 44,100 Hz
constexpr int32_t VOICES = 32;
constexpr int32_t SECONDS = 10;
constexpr uint32_t SAMPLE_FRAMES = 20000;

// Each iteration starts `voices` voices and mixes `seconds` of output in blocks, as a player does.
template <typename StartVoices>
void mix_seconds(benchmark::State& state, int32_t seconds, std::vector<Voice>& voices, StartVoices start_voices) {
    const int32_t block_frames = reel_block_frames(RATE);
    const int32_t blocks = seconds * RATE / block_frames;
    const auto count = int32_t(voices.size());
    std::vector<int16_t> pcm(2 * size_t(block_frames));
    std::vector<float> mix(2 * size_t(block_frames));
    for (auto _ : state) {
        start_voices();
        for (int32_t block = 0; block < blocks; ++block) {
            std::fill(mix.begin(), mix.end(), 0.0f);
            // Two pieces per block, as a tick boundary inside it would make.
            mix_voices(mix.data(), voices.data(), count, 441, RAMP_LENGTH);
            mix_voices(mix.data() + 2 * 441, voices.data(), count, block_frames - 441, RAMP_LENGTH);
            write_pcm16(pcm.data(), mix.data(), 2 * block_frames);
        }
        benchmark::DoNotOptimize(pcm.data());
        benchmark::ClobberMemory();
    }
    state.counters["voice_frames_per_second"] =
        benchmark::Counter(double(state.iterations()) * blocks * block_frames * count, benchmark::Counter::kIsRate);
}

void BM_MixVoices(benchmark::State& state) {
    std::vector<int16_t> frames(SAMPLE_FRAMES + SAMPLE_SPARE_FRAMES);
    for (uint32_t i = 0; i < SAMPLE_FRAMES; ++i) {
        frames[i] = int16_t(12000.0 * std::sin(i * 0.05) + 3000.0 * std::sin(i * 0.31));
    }
    Sample forward{};
    forward.data = frames.data();
    forward.length = SAMPLE_FRAMES;
    forward.loop_start = 1000;
    forward.loop_length = SAMPLE_FRAMES - 1000;
    forward.loop_mode = LOOP_FORWARD;
    frames[SAMPLE_FRAMES] = frames[forward.loop_start];
    Sample pingpong = forward;
    pingpong.loop_mode = LOOP_PINGPONG;

    std::vector<Voice> voices(VOICES, Voice{});
    const auto start_voices = [&] {
        for (int32_t i = 0; i < VOICES; ++i) {
            voice_start(&voices[i], i % 4 == 3 ? &pingpong : &forward);
            // From about a fifth to about two and a half times the mixing rate.
            voice_set_frequency(&voices[i], 8363 + i * 3331, RATE);
            voice_set_pan(&voices[i], (i * 37) % 256);
            voice_set_volume(&voices[i], 40 + i * 6);
        }
    };

    mix_seconds(state, SECONDS, voices, start_voices);
    state.SetLabel(mixer_path_name(mixer_path()));
}

// Every voice of a shared pool on a Sample whose loop is 1 or a few frames long, the smallest that a
// module can make, at steps around a given one (in 1/16 frames): below a frame, a segment
// ends at the loop's boundary every frame or two; above the loop's length, every frame, and
// the frame crosses the loop several times. Arguments: loop frames, ping-pong (0 or 1),
// sixteenths of a frame per output frame. One second of output per iteration.
void BM_MixTinyLoops(benchmark::State& state) {
    const auto loop_length = uint32_t(state.range(0));
    const bool pingpong = state.range(1) != 0;
    const double step = double(state.range(2)) / 16.0;
    // One frame before the loop, as a loader gives a 2-frame sample with a 1-frame loop.
    const uint32_t length = 1 + loop_length;
    std::vector<int16_t> frames(length + SAMPLE_SPARE_FRAMES);
    for (uint32_t i = 0; i < length; ++i) {
        frames[i] = int16_t(i % 2 ? 9000 - 700 * int(i) : -7000 + 500 * int(i));
    }
    Sample sample{};
    sample.data = frames.data();
    sample.length = length;
    sample.loop_start = 1;
    sample.loop_length = loop_length;
    sample.loop_mode = pingpong ? LOOP_PINGPONG : LOOP_FORWARD;
    frames[length] = frames[pingpong ? length - 1 : sample.loop_start];

    std::vector<Voice> voices(MAX_CHANNELS, Voice{});
    const auto start_voices = [&] {
        for (int32_t i = 0; i < MAX_CHANNELS; ++i) {
            voice_start(&voices[i], &sample);
            // Up to a quarter above the given step, as notes around one pitch give.
            voice_set_frequency(&voices[i], int32_t(step * RATE * (1.0 + i / 1024.0)), RATE);
            voice_set_pan(&voices[i], (i * 37) % 256);
            voice_set_volume(&voices[i], 40 + i % 24);
        }
    };
    mix_seconds(state, 1, voices, start_voices);
}

void BM_MixVoicesOnPath(benchmark::State& state, MixPath path) {
    const MixPath chosen = mixer_path();
    if (!mixer_use_path(path)) {
        state.SkipWithError("not in this build or not on this CPU");
        return;
    }
    BM_MixVoices(state);
    mixer_use_path(chosen);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("BM_MixVoices", BM_MixVoices)->Unit(benchmark::kMillisecond);
    for (const MixPath path : EVERY_MIX_PATH) {
        const std::string name = std::string("BM_MixVoices/") + mixer_path_name(path);
        benchmark::RegisterBenchmark(name.c_str(), BM_MixVoicesOnPath, path)->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BM_MixTinyLoops", BM_MixTinyLoops)
        ->ArgNames({"loop", "pingpong", "step16"})
        ->ArgsProduct({{1, 3}, {0, 1}, {12, 21, 59}})
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
