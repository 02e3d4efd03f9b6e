// The intro's frame step on the headless backend: clear, stars, background, scroller or logo,
// present. Reports frames per second; the intro needs about 38 (one every 26 ms).
#include <benchmark/benchmark.h>

#include "app/app.h"
#include "intro/sequencer.h"
#include "platform/backend.h"
#include "platform/headless.h"

namespace {

// Starts the intro, runs frames until `reached` holds, then times app_frame in that state.
template <typename Reached>
void measure_frames(benchmark::State& state, Reached reached) {
    platform::use_backend(platform::Backend::headless);
    platform::headless_reset();
    if (!open_window(platform::program_module()) || !app_init()) {
        state.SkipWithError("the intro did not start");
        return;
    }
    while (!reached()) app_frame();
    for (auto _ : state) app_frame();
    state.counters["frames_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    app_shutdown();
    platform::shutdown();
}

// A full line of text on the screen.
void BM_FrameScroller(benchmark::State& state) {
    int frames = 0;
    measure_frames(state, [&] { return ++frames > 250; });
}

// The first logo in flight: the scroll text has run through.
void BM_FrameLogo(benchmark::State& state) {
    measure_frames(state, [] { return g_intro_state == INTRO_LOGO1; });
}

BENCHMARK(BM_FrameScroller)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_FrameLogo)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
