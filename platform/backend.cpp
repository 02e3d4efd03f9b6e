#include <SDL.h>

#include "platform/internal.h"

namespace platform {
namespace {

struct InjectedFailure {
    bool active;
    int successes_left;
};

struct BackendState {
    Backend backend = Backend::sdl2;
    bool sdl_video_started = false;
    InjectedFailure failures[static_cast<int>(Failure::audio_open) + 1] = {};
};

BackendState state;

}  // namespace

void use_backend(Backend backend) { state.backend = backend; }

Backend current_backend() { return state.backend; }

void shutdown() {
    internal::reset_windows();
    internal::release_icons();
    if (state.sdl_video_started) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        state.sdl_video_started = false;
    }
}

void headless_reset() {
    internal::reset_windows();
    internal::reset_clock();
    internal::reset_presentation();
    headless_clear_failures();
}

void headless_fail(Failure what, int successes) {
    state.failures[static_cast<int>(what)] = {true, successes};
}

void headless_clear_failures() {
    for (InjectedFailure& failure : state.failures) failure = {};
}

namespace internal {

bool sdl_backend() { return state.backend == Backend::sdl2; }

bool should_fail(Failure what) {
    InjectedFailure& failure = state.failures[static_cast<int>(what)];
    if (!failure.active) return false;
    if (failure.successes_left > 0) {
        --failure.successes_left;
        return false;
    }
    return true;
}

bool start_sdl_video() {
    if (!state.sdl_video_started) state.sdl_video_started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    return state.sdl_video_started;
}

}  // namespace internal
}  // namespace platform
