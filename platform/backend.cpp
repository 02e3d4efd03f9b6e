#include "platform/internal.h"
#include "platform/system.h"

namespace platform {
namespace {

struct InjectedFailure {
    bool active;
    int successes_left;
};

struct BackendState {
    Backend backend = internal::system_backend();
    InjectedFailure failures[static_cast<int>(Failure::audio_open) + 1] = {};
};

BackendState state;

}  // namespace

bool use_backend(Backend backend) {
    if (backend != Backend::headless && backend != internal::system_backend()) return false;
    state.backend = backend;
    return true;
}

Backend current_backend() { return state.backend; }

void shutdown() {
    internal::reset_windows();
    internal::release_icons();
    internal::system_stop();
}

void headless_reset() {
    internal::reset_windows();
    internal::release_icons();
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

bool system_backend_active() { return state.backend != Backend::headless; }

bool should_fail(Failure what) {
    InjectedFailure& failure = state.failures[static_cast<int>(what)];
    if (!failure.active) return false;
    if (failure.successes_left > 0) {
        --failure.successes_left;
        return false;
    }
    return true;
}

}  // namespace internal
}  // namespace platform
