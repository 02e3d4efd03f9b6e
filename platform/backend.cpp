#include <SDL.h>
#include <signal.h>
#include <unistd.h>

#include "platform/internal.h"

namespace platform {
namespace {

// Seconds the program has, after a SIGINT or SIGTERM, to end by itself before the signal ends it.
constexpr unsigned STOP_GRACE_SECONDS = 3;

volatile sig_atomic_t pending_stop = 0;  // the first SIGINT or SIGTERM, until the pump takes it
volatile sig_atomic_t first_stop = 0;    // the same, kept: the grace has begun

// Ends the process by `signal_number`'s default action (once this handler returns, when it is
// the signal being handled).
void end_by(int signal_number) {
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

// The first signal starts the grace; a second ends the process at once.
void note_stop_signal(int signal_number) {
    if (first_stop != 0) {
        end_by(signal_number);
        return;
    }
    first_stop = signal_number;
    pending_stop = signal_number;
    alarm(STOP_GRACE_SECONDS);
}

// The grace is over: the loop is stuck (in a call to an X server that no longer answers, say).
void end_by_first_stop(int) { end_by(first_stop); }

// SDL's own handlers only queue a quit event, which a loop stuck in a call never sees, so that
// nothing short of SIGKILL would end the program. Ours ask the window to close the same way and
// let the signal end the process should that not happen within the grace.
void catch_stop_signals() {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = end_by_first_stop;
    sigaction(SIGALRM, &action, nullptr);
    action.sa_handler = note_stop_signal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void release_stop_signals() {
    alarm(0);
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGALRM, SIG_DFL);
}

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
    // A full quit: only it ends what SDL started on the side, such as its D-Bus connection.
    SDL_Quit();
    if (state.sdl_video_started) release_stop_signals();
    state.sdl_video_started = false;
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
    if (state.sdl_video_started) return true;
    leave_stop_signals_to_us();
    state.sdl_video_started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (state.sdl_video_started) catch_stop_signals();
    return state.sdl_video_started;
}

void leave_stop_signals_to_us() { SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); }

int take_stop_signal() {
    const int signal_number = pending_stop;
    pending_stop = 0;
    return signal_number;
}

}  // namespace internal
}  // namespace platform
