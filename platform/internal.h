// What the platform's files share among themselves; not for use outside platform/.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "platform/backend.h"
#include "platform/headless.h"

namespace platform {

struct Bitmap {
    SDL_Surface* picture;  // XRGB8888
    int32_t bits_per_pixel;  // of the resource as stored
};

// A memory context (holding a bitmap's picture) or a surface's context (over its pixels).
struct DeviceContext {
    SDL_Surface* picture;  // null for a memory context without a bitmap
    bool memory;
};

struct Window;

namespace internal {

bool sdl_backend();
// True when an injected failure of `what` is due now; it then is the reason last_error gives.
// The platform's own reasons are recorded with SDL_SetError, next to SDL's.
bool should_fail(Failure what);
// Starts SDL's video subsystem once, with our SIGINT and SIGTERM handlers in place of SDL's;
// false when it cannot.
bool start_sdl_video();
// Keeps SDL from installing its signal handlers; called before any SDL subsystem starts.
void leave_stop_signals_to_us();
// The SIGINT or SIGTERM that arrived since the last call, else 0. The pump turns it into
// MSG_CLOSE, as SDL does with the quit event its own handlers would have queued.
int take_stop_signal();
// The SDL window behind a window; null for the headless backend or a null window.
SDL_Window* sdl_window(Window* window);
// The program's RGB565 pixel format, shared by every surface.
inline constexpr uint32_t SURFACE_FORMAT = SDL_PIXELFORMAT_RGB565;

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
