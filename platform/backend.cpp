/*
 * Records which backend runs and keeps the table of injected failures. It also groups the steps of
 * the platform's shutdown and of the headless reset. headless_fail arms one Failure;
 * internal::should_fail checks it in the matching platform call and, when it fires, stores a
 * reason for last_error.
 */
#include <cstdarg>
#include <cstdio>

#include "platform/error.h"
#include "platform/internal.h"
#include "platform/system.h"

namespace platform {
namespace {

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

// An armed failure lets its operation succeed successes_left more times, then fails every later
// call until the failures are cleared.
struct InjectedFailure {
    bool active;
    int successes_left;
};

struct BackendState {
    Backend backend = internal::system_backend();
    // There is one slot per Failure value up to audio_open, and all slots start unarmed.
    InjectedFailure failures[static_cast<int>(Failure::audio_open) + 1] = {};
};

BackendState state;

}  // namespace

bool use_backend(Backend backend) {
    // Only headless and the build's own system backend are accepted; any other choice leaves the
    // backend unchanged.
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

// Returns the headless world to its start: no windows or icons, the clock at 0 with no step, no
// shown picture and no armed failure.
void headless_reset() {
    internal::reset_windows();
    internal::release_icons();
    internal::reset_clock();
    internal::reset_presentation();
    headless_clear_failures();
}

// For example, with successes 2 the first two calls pass and the third and every later one fail;
// arming again replaces the count.
void headless_fail(Failure what, int successes) { state.failures[static_cast<int>(what)] = {true, successes}; }

void headless_clear_failures() {
    for (InjectedFailure& failure : state.failures) failure = {};
}

void clear_error() { internal::system_clear_error(); }

const char* last_error() {
    const char* reason = internal::system_error();
    return reason[0] != '\0' ? reason : "no reason given";
}

namespace internal {

bool system_backend_active() { return state.backend != Backend::headless; }

void set_error(const char* format, ...) {
    char reason[256];
    va_list arguments;
    va_start(arguments, format);
    // A reason longer than 255 characters is cut short.
    std::vsnprintf(reason, sizeof reason, format, arguments);
    va_end(arguments);
    system_set_error(reason);
}

bool should_fail(Failure what) {
    InjectedFailure& failure = state.failures[static_cast<int>(what)];
    if (!failure.active) return false;
    if (failure.successes_left > 0) {
        --failure.successes_left;
        return false;
    }
    set_error("%s failed as the test asked", failure_name(what));
    return true;
}

}  // namespace internal
}  // namespace platform
