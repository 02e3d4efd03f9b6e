// The window system under the backend that shows a real screen: SDL2 in a native build
// (platform/sdl2_system.cpp), the page in a web build (platform/web_system.cpp). Each build has
// one; the headless backend needs none. Not for use outside platform/. Main thread only.
#pragma once

#include <cstdint>

#include "platform/backend.h"
#include "platform/picture.h"

namespace platform::internal {

struct SystemWindow;
struct SystemScreen;

// The backend this build's window system serves.
Backend system_backend();

// Starts the window system once; false when it cannot. Later calls return the first result.
bool system_start();
// Gives back everything the window system started; it may start again.
void system_stop();

// A window of w x h at (x, y), not shown yet, with `icon` (XRGB8888, may be null) as its icon;
// null when it cannot be made.
SystemWindow* system_create_window(const char* title, int x, int y, int w, int h,
                                   const Picture* icon);
void system_show_window(SystemWindow* window, bool shown);
void system_destroy_window(SystemWindow* window);
// Moves the input that arrived since the last call into the queue (post_input).
void system_pump_events();
void system_show_cursor(bool shown);

// Takes the screen for frames of w x h through `window`; `exclusive` tells whether the display
// mode itself changed (else the frames are scaled to the screen or shown as they are). Null when
// the screen cannot be had.
SystemScreen* system_open_screen(SystemWindow* window, int w, int h, bool* exclusive);
// Shows an RGB565 frame of the screen's size.
void system_show_frame(SystemScreen* screen, const Picture& frame);
// Gives the screen back to `window` (which may be dead by then).
void system_close_screen(SystemScreen* screen, SystemWindow* window);

}  // namespace platform::internal
