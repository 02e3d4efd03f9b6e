// The window system of a build that has none (configured with INTRO_SDL2=OFF, as the cross builds
// are): only the headless backend runs, so nothing here is reached but the kept reason of the
// latest failure, which the platform's own failures use too.
#include <string>

#include "platform/system.h"

namespace platform::internal {

namespace {

std::string last_reason;

}  // namespace

Backend system_backend() { return Backend::headless; }

bool system_start() {
    system_set_error("this build has no window system, only the headless backend");
    return false;
}

void system_stop() {}

void system_set_error(const char* reason) { last_reason = reason; }

void system_clear_error() { last_reason.clear(); }

const char* system_error() { return last_reason.c_str(); }

SystemWindow* system_create_window(const char*, uint32_t, int, int, int, int, const Picture*) { return nullptr; }

void system_show_window(SystemWindow*, bool) {}

void system_destroy_window(SystemWindow*) {}

void system_pump_events() {}

void system_wait_events(uint32_t) {}

void system_show_cursor(bool) {}

SystemScreen* system_open_screen(SystemWindow*, int, int, bool) { return nullptr; }

void system_show_frame(SystemScreen*, const Picture&) {}

void system_close_screen(SystemScreen*, SystemWindow*) {}

std::string system_describe_screen(const SystemScreen*) { return "no screen"; }

}  // namespace platform::internal
