// The sdl2 backend's window system: SDL2's video subsystem, windows, events and a renderer that
// scales the frames to the window or the desktop. Reasons for failures are SDL's error, which SDL
// keeps per thread and sets for its own failures.
#include <SDL.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/internal.h"
#include "platform/system.h"
#include "platform/window.h"

namespace platform::internal {

struct SystemScreen {
    SDL_Renderer* renderer;
    SDL_Texture* texture;
    bool full_screen;  // else the frames are shown in the window
    int width;         // of the frames
    int height;
};

namespace {

// Seconds the program has, after a SIGINT or SIGTERM, to end by itself before the signal ends it.
constexpr unsigned STOP_GRACE_SECONDS = 3;

volatile sig_atomic_t pending_stop = 0;  // the first SIGINT or SIGTERM, until the pump takes it
volatile sig_atomic_t first_stop = 0;    // the same, kept: the grace has begun

bool video_started = false;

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

// The SIGINT or SIGTERM that arrived since the last call, else 0. The pump turns it into
// MSG_CLOSE, as SDL does with the quit event its own handlers would have queued.
int take_stop_signal() {
    const int signal_number = pending_stop;
    pending_stop = 0;
    return signal_number;
}

SDL_Window* sdl(SystemWindow* window) { return reinterpret_cast<SDL_Window*>(window); }

int sdl_position(int coordinate) { return coordinate == POSITION_CENTRED ? SDL_WINDOWPOS_CENTERED : coordinate; }

SystemWindow* system_window(uint32_t sdl_window_id) {
    return reinterpret_cast<SystemWindow*>(SDL_GetWindowFromID(sdl_window_id));
}

uintptr_t key_code(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
    switch (key) {
        case SDLK_ESCAPE: return KEY_ESCAPE;
        case SDLK_SPACE: return KEY_SPACE;
        case SDLK_RETURN: return KEY_RETURN;
        case SDLK_BACKSPACE: return KEY_BACKSPACE;
        case SDLK_TAB: return KEY_TAB;
        default: return KEY_OTHER;
    }
}

// Makes the window cover the desktop of its display. The window is first moved and sized to the
// desktop itself: without a window manager nobody acts on the full-screen request, and SDL would
// then draw for a screen-sized window that is still the size it was made. A window manager
// takes the request and keeps the window above its panels.
void cover_desktop(SDL_Window* window) {
    SDL_Rect desktop;
    int display = SDL_GetWindowDisplayIndex(window);
    if (display >= 0 && SDL_GetDisplayBounds(display, &desktop) == 0) {
        SDL_SetWindowPosition(window, desktop.x, desktop.y);
        SDL_SetWindowSize(window, desktop.w, desktop.h);
    }
    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

}  // namespace

Backend system_backend() { return Backend::sdl2; }

bool system_start() {
    if (video_started) return true;
    // Keeps SDL from installing its signal handlers; ours take their place.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    // With no display to reach SDL falls back on drawing into memory, where nobody sees the
    // program; only someone who names that driver gets it.
    if (SDL_strcmp(SDL_GetCurrentVideoDriver(), "offscreen") == 0 && !SDL_getenv("SDL_VIDEODRIVER")) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_SetError("no display found (neither DISPLAY nor WAYLAND_DISPLAY reaches one)");
        return false;
    }
    video_started = true;
    catch_stop_signals();
    return true;
}

void system_stop() {
    // A full quit: only it ends what SDL started on the side, such as its D-Bus connection.
    SDL_Quit();
    if (video_started) release_stop_signals();
    video_started = false;
}

void system_set_error(const char* reason) { SDL_SetError("%s", reason); }

void system_clear_error() { SDL_ClearError(); }

const char* system_error() { return SDL_GetError(); }

SystemWindow* system_create_window(const char* title, uint32_t style, int x, int y, int w, int h, const Picture* icon) {
    uint32_t flags = SDL_WINDOW_HIDDEN;
    if (style & STYLE_POPUP) flags |= SDL_WINDOW_BORDERLESS;
    if (style & STYLE_THICK_FRAME) flags |= SDL_WINDOW_RESIZABLE;
    SDL_Window* window = SDL_CreateWindow(title ? title : "", sdl_position(x), sdl_position(y), w, h, flags);
    if (window && icon) {
        // SDL keeps its own copy of the icon.
        SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<uint8_t*>(icon->row(0)), icon->width, icon->height, 32, icon->pitch, SDL_PIXELFORMAT_RGB888);
        if (picture) SDL_SetWindowIcon(window, picture);
        SDL_FreeSurface(picture);
    }
    return reinterpret_cast<SystemWindow*>(window);
}

void system_show_window(SystemWindow* window, bool shown) {
    if (shown)
        SDL_ShowWindow(sdl(window));
    else
        SDL_HideWindow(sdl(window));
}

void system_destroy_window(SystemWindow* window) { SDL_DestroyWindow(sdl(window)); }

void system_pump_events() {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    if (take_stop_signal() != 0) post_input(nullptr, MSG_CLOSE, 0);
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_KEYDOWN:
                post_input(system_window(event.key.windowID), MSG_KEY_DOWN, key_code(event.key.keysym.sym));
                break;
            case SDL_KEYUP:
                post_input(system_window(event.key.windowID), MSG_KEY_UP, key_code(event.key.keysym.sym));
                break;
            case SDL_MOUSEBUTTONDOWN: post_input(system_window(event.button.windowID), MSG_MOUSE_BUTTON_DOWN, 0); break;
            case SDL_WINDOWEVENT:
                switch (event.window.event) {
                    case SDL_WINDOWEVENT_EXPOSED: post_input(system_window(event.window.windowID), MSG_PAINT, 0); break;
                    // Not HIDDEN: SDL hides and shows the window while it changes to full screen.
                    case SDL_WINDOWEVENT_MINIMIZED: window_minimised(true); break;
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_MAXIMIZED:
                    case SDL_WINDOWEVENT_SHOWN: window_minimised(false); break;
                    default: break;
                }
                break;
            // The close button, Alt+F4 and the like: SDL reports them as a quit request once the
            // last window is asked to close.
            case SDL_QUIT: post_input(nullptr, MSG_CLOSE, 0); break;
            default: break;
        }
    }
}

void system_wait_events(uint32_t timeout_ms) {
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_WaitEventTimeout(nullptr, static_cast<int>(timeout_ms));
    else
        SDL_Delay(timeout_ms);
}

void system_show_cursor(bool shown) {
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

// The frames scaled to the largest size that fits the window with the aspect kept: SDL's logical
// size, which follows the window when it is resized, black around.
SystemScreen* system_open_screen(SystemWindow* system_window, int w, int h, bool full_screen) {
    SDL_Window* window = sdl(system_window);
    if (full_screen) cover_desktop(window);
    auto* screen =
        new SystemScreen{SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC), nullptr, full_screen, w, h};
    if (screen->renderer && SDL_RenderSetLogicalSize(screen->renderer, w, h) == 0)
        screen->texture =
            SDL_CreateTexture(screen->renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (screen->texture) return screen;
    // Kept across the release, whose calls may set errors of their own.
    const std::string reason = SDL_GetError();
    system_close_screen(screen, system_window);
    SDL_SetError("%s", reason.c_str());
    return nullptr;
}

void system_show_frame(SystemScreen* screen, const Picture& frame) {
    SDL_UpdateTexture(screen->texture, nullptr, frame.row(0), frame.pitch);
    SDL_RenderClear(screen->renderer);
    SDL_RenderCopy(screen->renderer, screen->texture, nullptr, nullptr);
    SDL_RenderPresent(screen->renderer);
}

void system_close_screen(SystemScreen* screen, SystemWindow* window) {
    if (screen->texture) SDL_DestroyTexture(screen->texture);
    if (screen->renderer) SDL_DestroyRenderer(screen->renderer);
    if (window && screen->full_screen) SDL_SetWindowFullscreen(sdl(window), 0);
    delete screen;
}

std::string system_describe_screen(const SystemScreen* screen) {
    SDL_RendererInfo renderer{};
    SDL_GetRendererInfo(screen->renderer, &renderer);
    int output_width = 0, output_height = 0;
    SDL_GetRendererOutputSize(screen->renderer, &output_width, &output_height);
    float scale = 0;
    SDL_RenderGetScale(screen->renderer, &scale, nullptr);
    char line[256];
    std::snprintf(line, sizeof line, "video driver %s, renderer %s, %s of %dx%d, pictures of %dx%d scaled by %.2f",
                  SDL_GetCurrentVideoDriver(), renderer.name, screen->full_screen ? "full screen" : "a window",
                  output_width, output_height, screen->width, screen->height, static_cast<double>(scale));
    return line;
}

}  // namespace platform::internal
