// Renders the busy module (32 channels, bench/busy_modules.h) through a pulled player: alone, and
// two of it started together in one player, each Song on voices of its own, 10 seconds of output
// at 44,100 Hz per iteration. Reports frames rendered per second; two Songs should cost twice
// one, since each is mixed once per block between its own tick boundaries. With shared voices,
// one Song mixed over the player's pool of 256 voices. With levels measured, every voice is mixed
// a second time for its level.
#include <benchmark/benchmark.h>

#include <reel/reel.h>

#include <vector>

#include "bench/busy_modules.h"

namespace {

constexpr int32_t RATE = 44100;
constexpr int32_t SECONDS = 10;

// Arguments: Songs started together (1 or 2), the player's flags, and whether it measures levels.
void BM_RenderBusySongs(benchmark::State& state) {
    const auto song_count = int(state.range(0));
    reel_player_options options = reel_player_default_options(RATE);
    options.flags = uint32_t(state.range(1));
    reel_player* player = reel_player_open(&options, nullptr);
    reel_player_measure_levels(player, state.range(2) != 0);
    const std::vector<uint8_t> module = write_xm(busy_module());
    std::vector<reel_song*> songs;
    for (int i = 0; i < song_count; ++i)
        songs.push_back(reel_song_load_from_memory(module.data(), module.size(), nullptr));
    const int32_t block_frames = reel_block_frames(RATE);
    const int32_t blocks = SECONDS * RATE / block_frames;
    std::vector<int16_t> frames(2 * size_t(block_frames));
    for (auto _ : state) {
        for (reel_song* song : songs) {
            if (reel_player_play(player, song) != REEL_OK) state.SkipWithError("the Song did not start");
        }
        for (int32_t block = 0; block < blocks; ++block) reel_player_render(player, frames.data(), block_frames);
        benchmark::DoNotOptimize(frames.data());
        benchmark::ClobberMemory();
    }
    state.counters["frames_per_second"] =
        benchmark::Counter(double(state.iterations()) * blocks * block_frames, benchmark::Counter::kIsRate);
    reel_player_close(player);
    for (reel_song* song : songs) reel_song_free(song);
}

BENCHMARK(BM_RenderBusySongs)
    ->ArgNames({"songs", "shared", "levels"})
    ->Args({1, 0, 0})
    ->Args({2, 0, 0})
    ->Args({1, REEL_PLAYER_SHARED_VOICES, 0})
    ->Args({1, 0, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
