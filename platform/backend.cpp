#include <SDL.h>
#include <signal.h>
#include <unistd.h>

#include "platform/error.h"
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

// What an injected failure reports as its reason.
const char* failure_name(Failure what) {
    switch (what) {
        case Failure::register_class: return "register_class";
        case Failure::create_window: return "create_window";
        case Failure::draw_create: return "draw_create";
        case Failure::cooperative_level: return "cooperative_level";
        case Failure::display_mode: return "display_mode";
        case Failure::create_surface: return "create_surface";
        case Failure::attached_surface: return "attached_surface";
        case Failure::create_clipper: return "create_clipper";
        case Failure::set_clip_list: return "set_clip_list";
        case Failure::set_clipper: return "set_clipper";
        case Failure::lock: return "lock";
        case Failure::unlock: return "unlock";
        case Failure::restore: return "restore";
        case Failure::get_dc: return "get_dc";
        case Failure::memory_context: return "memory_context";
        case Failure::audio_open: return "audio_open";
    }
    return "an operation";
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

// SDL keeps the reason per thread and sets it for its own failures; the platform's own reasons
// go to the same place, so that one call reads either.
void clear_error() { SDL_ClearError(); }

const char* last_error() {
    const char* reason = SDL_GetError();
    return reason[0] != '\0' ? reason : "no reason given";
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
    SDL_SetError("%s failed as the test asked", failure_name(what));
    return true;
}

bool start_sdl_video() {
    if (state.sdl_video_started) return true;
    leave_stop_signals_to_us();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    // With no display to reach SDL falls back on drawing into memory, where nobody sees the
    // program; only someone who names that driver gets it.
    if (SDL_strcmp(SDL_GetCurrentVideoDriver(), "offscreen") == 0 && !SDL_getenv("SDL_VIDEODRIVER")) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_SetError("no display found (neither DISPLAY nor WAYLAND_DISPLAY reaches one)");
        return false;
    }
    state.sdl_video_started = true;
    catch_stop_signals();
    return true;
}

void leave_stop_signals_to_us() { SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); }

int take_stop_signal() {
    const int signal_number = pending_stop;
    pending_stop = 0;
    return signal_number;
}

}  // namespace internal
}  // namespace platform
