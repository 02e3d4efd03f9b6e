// Mixes 32 looping voices at different steps into 884-frame blocks, 10 seconds of output at
// 44,100 Hz per iteration, and reports voice-frames mixed per second: on the frame loop the
// mixer picks for this CPU, and on each one this build and CPU have, forced.
#include <benchmark/benchmark.h>

#include <cmath>
#include <utility>
#include <vector>

#include "sound/mixer.h"
#include "sound/mixer_paths.h"
#include "sound/sound_system.h"
#include "sound/voice.h"

namespace {

constexpr int32_t RATE = 44100;
constexpr int32_t VOICES = 32;
constexpr int32_t SECONDS = 10;
constexpr uint32_t SAMPLE_FRAMES = 20000;

void BM_MixVoices(benchmark::State& state) {
    snd_open_pull(RATE);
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

    const auto start_voices = [&] {
        for (int32_t i = 0; i < VOICES; ++i) {
            voice_start(i, i % 4 == 3 ? &pingpong : &forward);
            // From about a fifth to about two and a half times the mixing rate.
            voice_set_frequency(&voice_pool[i], 8363 + i * 3331);
            voice_set_pan(&voice_pool[i], (i * 37) % 256);
            voice_set_volume(&voice_pool[i], 40 + i * 6);
        }
    };

    const int32_t blocks = SECONDS * RATE / block_frames;
    std::vector<int16_t> pcm(2 * size_t(block_frames));
    float* mix = new float[2 * size_t(block_frames)];
    for (auto _ : state) {
        start_voices();
        for (int32_t block = 0; block < blocks; ++block) {
            std::fill(mix, mix + 2 * block_frames, 0.0f);
            // Two pieces per block, as a tick boundary inside it would make.
            mix_voices(mix, &voice_list, 441);
            mix_voices(mix + 2 * 441, &voice_list, block_frames - 441);
            write_pcm16(pcm.data(), mix, block_frames);
        }
        benchmark::DoNotOptimize(pcm.data());
        benchmark::ClobberMemory();
    }
    state.counters["voice_frames_per_second"] =
        benchmark::Counter(double(state.iterations()) * blocks * block_frames * VOICES, benchmark::Counter::kIsRate);
    delete[] mix;
    snd_close();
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
    const std::pair<const char*, MixPath> paths[] = {{"BM_MixVoices/scalar", MixPath::scalar},
                                                     {"BM_MixVoices/sse2", MixPath::sse2},
                                                     {"BM_MixVoices/avx2", MixPath::avx2},
                                                     {"BM_MixVoices/avx512", MixPath::avx512}};
    for (const auto& [name, path] : paths) {
        benchmark::RegisterBenchmark(name, BM_MixVoicesOnPath, path)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
