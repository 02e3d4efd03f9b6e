// The sdl2 backend's window system: SDL2's video subsystem, windows, events and a renderer that
// scales the frames to the screen.
#include <SDL.h>
#include <signal.h>
#include <unistd.h>

#include "platform/internal.h"
#include "platform/system.h"
#include "platform/window.h"

namespace platform::internal {

struct SystemScreen {
    SDL_Renderer* renderer;
    SDL_Texture* texture;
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

}  // namespace

Backend system_backend() { return Backend::sdl2; }

bool system_start() {
    if (video_started) return true;
    // Keeps SDL from installing its signal handlers; ours take their place.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    video_started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (video_started) catch_stop_signals();
    return video_started;
}

void system_stop() {
    // A full quit: only it ends what SDL started on the side, such as its D-Bus connection.
    SDL_Quit();
    if (video_started) release_stop_signals();
    video_started = false;
}

SystemWindow* system_create_window(const char* title, int x, int y, int w, int h,
                                   const Picture* icon) {
    SDL_Window* window = SDL_CreateWindow(title ? title : "", x, y, w, h,
                                          SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN);
    if (window && icon) {
        // SDL keeps its own copy of the icon.
        SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<uint8_t*>(icon->row(0)), icon->width, icon->height, 32,
            icon->pitch, SDL_PIXELFORMAT_RGB888);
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
                post_input(system_window(event.key.windowID), MSG_KEY_DOWN,
                           key_code(event.key.keysym.sym));
                break;
            case SDL_KEYUP:
                post_input(system_window(event.key.windowID), MSG_KEY_UP,
                           key_code(event.key.keysym.sym));
                break;
            case SDL_MOUSEBUTTONDOWN:
                post_input(system_window(event.button.windowID), MSG_MOUSE_BUTTON_DOWN, 0);
                break;
            case SDL_WINDOWEVENT:
                switch (event.window.event) {
                    case SDL_WINDOWEVENT_EXPOSED:
                        post_input(system_window(event.window.windowID), MSG_PAINT, 0);
                        break;
                    // Not HIDDEN: SDL hides and shows the window while it changes to full screen.
                    case SDL_WINDOWEVENT_MINIMIZED:
                        window_minimised(true);
                        break;
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_MAXIMIZED:
                    case SDL_WINDOWEVENT_SHOWN:
                        window_minimised(false);
                        break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        window_focused(false);
                        break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                        window_focused(true);
                        break;
                    default:
                        break;
                }
                break;
            // The close button, Alt+F4 and the like: SDL reports them as a quit request once the
            // last window is asked to close.
            case SDL_QUIT:
                post_input(nullptr, MSG_CLOSE, 0);
                break;
            default:
                break;
        }
    }
}

void system_show_cursor(bool shown) {
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

// A real mode change where the display offers that size, else the desktop's full screen with the
// picture scaled (aspect kept), else the window.
SystemScreen* system_open_screen(SystemWindow* system_window, int w, int h, bool* exclusive) {
    SDL_Window* window = sdl(system_window);
    if (!window) return nullptr;
    SDL_DisplayMode wanted{SDL_PIXELFORMAT_RGB565, w, h, 0, nullptr};
    SDL_DisplayMode closest;
    int display = SDL_GetWindowDisplayIndex(window);
    *exclusive = display >= 0 && SDL_GetClosestDisplayMode(display, &wanted, &closest) &&
                 closest.w == w && closest.h == h &&
                 SDL_SetWindowDisplayMode(window, &closest) == 0 &&
                 SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) == 0;
    if (!*exclusive) SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    auto* screen = new SystemScreen{SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC), nullptr};
    if (screen->renderer) {
        SDL_RenderSetLogicalSize(screen->renderer, w, h);
        screen->texture = SDL_CreateTexture(screen->renderer, SDL_PIXELFORMAT_RGB565,
                                            SDL_TEXTUREACCESS_STREAMING, w, h);
    }
    if (screen->texture) return screen;
    system_close_screen(screen, system_window);
    *exclusive = false;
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
    delete screen;
    if (window) SDL_SetWindowFullscreen(sdl(window), 0);
}

}  // namespace platform::internal
