// What the platform's files share among themselves; not for use outside platform/.
#pragma once

#include <cstdint>

#include "platform/backend.h"
#include "platform/headless.h"
#include "platform/picture.h"

namespace platform {

struct Bitmap {
    internal::Picture picture;  // XRGB8888
    int32_t bits_per_pixel;     // of the resource as stored
};

// A memory context (holding a bitmap's picture) or a surface's context (over its pixels).
struct DeviceContext {
    internal::Picture* picture;  // null for a memory context without a bitmap
    bool memory;
};

struct Window;

namespace internal {

struct SystemWindow;

// True when the backend in use shows a real screen through the build's window system
// (platform/system.h), false for the headless backend.
bool system_backend_active();
// Keeps `format`'s text (printf's) as the reason last_error gives, in the window system's place
// for reasons (platform/system.h), next to its own.
void set_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// True when an injected failure of `what` is due now; it then is the reason last_error gives.
bool should_fail(Failure what);
// Queues input for the window behind `target`, or for the first window alive when there is none.
void post_input(SystemWindow* target, uint32_t message, uintptr_t wparam);
// The window system's window behind a window; null for the headless backend or a null window.
SystemWindow* system_window(Window* window);

// Each file's part of headless_reset and shutdown.
void reset_clock();
void reset_windows();
void reset_presentation();
void release_icons();
// Moves the headless clock on by the time step (called by peek_message).
void step_clock();
// What the window system reports of the window: minimised and shown again. Minimised, the screen
// is away: every surface is lost and cannot be restored until it is back.
void window_minimised(bool minimised);

}  // namespace internal
}  // namespace platform
