// The window system under the backend that shows a real screen: SDL2 in a native build
// (platform/sdl2_system.cpp), the page in a web build (platform/web_system.cpp). Each build has
// one; the headless backend needs none. Not for use outside platform/. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/backend.h"
#include "platform/picture.h"

namespace platform::internal {

struct SystemWindow;
struct SystemScreen;

// The backend this build's window system serves.
Backend system_backend();

// Starts the window system once; false, with the reason kept, when it cannot. Later calls return
// the first result.
bool system_start();
// Gives back everything the window system started; it may start again.
void system_stop();

// The place where this build keeps the reason of the latest failure (platform/error.h): the
// window system's own failures and the platform's (set_error) alike, so that one call reads
// either, whichever backend is in use. "" when none is kept.
void system_set_error(const char* reason);
void system_clear_error();
const char* system_error();

// A window of w x h at (x, y) (or POSITION_CENTRED), not shown yet, with `icon` (XRGB8888, may be
// null) as its icon; `style` as create_window takes it (STYLE_POPUP borderless,
// STYLE_THICK_FRAME resizable). Null, with the reason kept, when it cannot be made.
SystemWindow* system_create_window(const char* title, uint32_t style, int x, int y, int w, int h, const Picture* icon);
void system_show_window(SystemWindow* window, bool shown);
void system_destroy_window(SystemWindow* window);
// Moves the input that arrived since the last call into the queue (post_input).
void system_pump_events();
// Waits until input arrives or `timeout_ms` has passed, whichever comes first; the input stays
// for the next pump.
void system_wait_events(uint32_t timeout_ms);
void system_show_cursor(bool shown);

// Shows frames of w x h through `window` at the largest size that fits, their aspect kept, black
// around: covering the whole desktop when `full_screen`, else inside the window whatever size it
// is given. The screen's own mode never changes. Null, with the reason kept, when the screen
// cannot be had.
SystemScreen* system_open_screen(SystemWindow* window, int w, int h, bool full_screen);
// Shows an RGB565 frame of the screen's size.
void system_show_frame(SystemScreen* screen, const Picture& frame);
// Gives the screen back to `window` (which may be dead by then).
void system_close_screen(SystemScreen* screen, SystemWindow* window);
// How the screen shows its frames, in one line (draw_describe).
std::string system_describe_screen(const SystemScreen* screen);

}  // namespace platform::internal
