// Seeking and measuring on the longest module that Debian's game packages install (by its
// play-once length at 44,100 Hz): reel_song_seek to the start of its last minute (each seek
// starts the Song over), and reel_song_measure of the whole play. Both run the replay without
// mixing; a seek also moves the voices as mixing would. Skipped without an installed module.
#include <benchmark/benchmark.h>

#include <reel/reel.h>

#include <string>

#include "tests/support/installed_modules.h"

namespace {

constexpr int32_t RATE = 44100;
const reel_end_rule ONCE{sizeof(reel_end_rule), 1, 0};

struct LongestModule {
    std::string path;  // empty when no module is installed
    int64_t frames = 0;
};

LongestModule find_longest_module() {
    LongestModule longest;
    for (const std::string& path : installed_modules()) {
        reel_song* song = reel_song_load_from_file(path.c_str(), nullptr);
        reel_song_length length{};
        if (song != nullptr && reel_song_measure(song, RATE, 0, &ONCE, &length) == REEL_OK &&
            length.frames > longest.frames)
            longest = {path, length.frames};
        reel_song_free(song);
    }
    return longest;
}

void report_module(benchmark::State& state, const LongestModule& module) {
    state.SetLabel(module.path + ", " + std::to_string(module.frames / RATE) + " s");
}

void seek_to_last_minute(benchmark::State& state, const LongestModule& module) {
    if (module.path.empty()) {
        state.SkipWithError("no installed module (scripts/install-deps.sh --tests installs them)");
        return;
    }
    reel_song* song = reel_song_load_from_file(module.path.c_str(), nullptr);
    const reel_player_options options = reel_player_default_options(RATE);
    reel_player* player = reel_player_open(&options, nullptr);
    if (song == nullptr || player == nullptr || reel_song_set_end_rule(song, &ONCE) != REEL_OK ||
        reel_player_play(player, song) != REEL_OK) {
        state.SkipWithError("the module did not start");
    } else {
        const int64_t target = module.frames > 60 * RATE ? module.frames - 60 * RATE : 0;
        for (auto _ : state) {
            if (reel_song_seek(song, target) != REEL_OK) {
                state.SkipWithError("the seek failed");
                break;
            }
        }
        state.counters["seconds_sought"] = double(target) / RATE;
        report_module(state, module);
    }
    reel_player_close(player);
    reel_song_free(song);
}

void measure_whole_play(benchmark::State& state, const LongestModule& module) {
    if (module.path.empty()) {
        state.SkipWithError("no installed module (scripts/install-deps.sh --tests installs them)");
        return;
    }
    reel_song* song = reel_song_load_from_file(module.path.c_str(), nullptr);
    reel_song_length length{};
    for (auto _ : state) {
        if (reel_song_measure(song, RATE, 0, &ONCE, &length) != REEL_OK) {
            state.SkipWithError("the measure failed");
            break;
        }
        benchmark::DoNotOptimize(length);
    }
    state.counters["seconds_measured"] = double(length.frames) / RATE;
    report_module(state, module);
    reel_song_free(song);
}

}  // namespace

// The longest module is found once, before either benchmark runs.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const LongestModule module = find_longest_module();
    benchmark::RegisterBenchmark("BM_SeekToLastMinute", seek_to_last_minute, module)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_MeasureLongestModule", measure_whole_play, module)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
