#include "platform/window.h"

#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/internal.h"
#include "platform/resources.h"

namespace platform {

struct Module {};

struct Icon {
    int id;
    SDL_Surface* picture;
};

struct Window {
    WindowProc procedure;
    SDL_Window* sdl_window;  // null with the headless backend
    bool alive;
};

namespace {

struct RegisteredClass {
    std::string name;
    WindowClass window_class;
};

// Windows are kept (dead or alive) until shutdown so that handles held by the program stay valid.
struct WindowState {
    Module program;
    std::vector<RegisteredClass> classes;
    std::vector<std::unique_ptr<Window>> windows;
    std::vector<std::unique_ptr<Icon>> icons;
    std::deque<Message> queue;
    int cursor_counter = 0;
    uint64_t headless_waits = 0;
};

WindowState state;

const RegisteredClass* find_class(const char* name) {
    for (const RegisteredClass& registered : state.classes)
        if (registered.name == name) return &registered;
    return nullptr;
}

// The window that user input goes to: the one SDL names, else the first one alive.
Window* input_window(uint32_t sdl_window_id) {
    SDL_Window* target = internal::sdl_backend() ? SDL_GetWindowFromID(sdl_window_id) : nullptr;
    Window* first_alive = nullptr;
    for (const std::unique_ptr<Window>& window : state.windows) {
        if (!window->alive) continue;
        if (window->sdl_window && window->sdl_window == target) return window.get();
        if (!first_alive) first_alive = window.get();
    }
    return first_alive;
}

void post_input(Window* window, uint32_t message, uintptr_t wparam) {
    if (window) state.queue.push_back({window, message, wparam, 0});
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

void pump_sdl_events() {
    if (internal::take_stop_signal() != 0) post_input(input_window(0), MSG_CLOSE, 0);
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_KEYDOWN:
                post_input(input_window(event.key.windowID), MSG_KEY_DOWN,
                           key_code(event.key.keysym.sym));
                break;
            case SDL_KEYUP:
                post_input(input_window(event.key.windowID), MSG_KEY_UP,
                           key_code(event.key.keysym.sym));
                break;
            case SDL_MOUSEBUTTONDOWN:
                post_input(input_window(event.button.windowID), MSG_MOUSE_BUTTON_DOWN, 0);
                break;
            case SDL_WINDOWEVENT:
                switch (event.window.event) {
                    case SDL_WINDOWEVENT_EXPOSED:
                        post_input(input_window(event.window.windowID), MSG_PAINT, 0);
                        break;
                    // Not HIDDEN: SDL hides and shows the window while it changes to full screen.
                    case SDL_WINDOWEVENT_MINIMIZED:
                        internal::window_minimised(true);
                        break;
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_MAXIMIZED:
                    case SDL_WINDOWEVENT_SHOWN:
                        internal::window_minimised(false);
                        break;
                    default:
                        break;
                }
                break;
            // The close button, Alt+F4 and the like: SDL reports them as a quit request once the
            // last window is asked to close.
            case SDL_QUIT:
                post_input(input_window(0), MSG_CLOSE, 0);
                break;
            default:
                break;
        }
    }
}

int sdl_position(int coordinate) {
    return coordinate == POSITION_CENTRED ? SDL_WINDOWPOS_CENTERED : coordinate;
}

void show_sdl_cursor() {
    if (internal::sdl_backend() && SDL_WasInit(SDL_INIT_VIDEO))
        SDL_ShowCursor(state.cursor_counter >= 0 ? SDL_ENABLE : SDL_DISABLE);
}

}  // namespace

Module* program_module() { return &state.program; }

const Icon* load_icon(Module*, int id) {
    for (const std::unique_ptr<Icon>& icon : state.icons)
        if (icon->id == id) return icon.get();
    const EmbeddedResource* resource = find_resource("ICON", nullptr, id);
    if (!resource) return nullptr;
    SDL_Surface* picture =
        SDL_LoadBMP_RW(SDL_RWFromConstMem(resource->data, static_cast<int>(resource->size)), 1);
    if (!picture) return nullptr;
    state.icons.push_back(std::make_unique<Icon>(Icon{id, picture}));
    return state.icons.back().get();
}

bool register_class(const WindowClass& window_class) {
    if (internal::should_fail(Failure::register_class)) return false;
    if (!window_class.procedure || !window_class.class_name) return false;
    if (find_class(window_class.class_name)) return false;
    if (internal::sdl_backend() && !internal::start_sdl_video()) return false;
    state.classes.push_back({window_class.class_name, window_class});
    return true;
}

Window* create_window(const char* class_name, const char* title, uint32_t style, int x, int y,
                      int w, int h) {
    if (internal::should_fail(Failure::create_window) || !class_name) return nullptr;
    const RegisteredClass* registered = find_class(class_name);
    if (!registered) return nullptr;
    auto window = std::make_unique<Window>(Window{registered->window_class.procedure, nullptr, true});
    if (internal::sdl_backend()) {
        // Created hidden so that MSG_CREATE runs before the window is seen, as the style asks.
        uint32_t flags = SDL_WINDOW_HIDDEN;
        if (style & STYLE_POPUP) flags |= SDL_WINDOW_BORDERLESS;
        if (style & STYLE_THICK_FRAME) flags |= SDL_WINDOW_RESIZABLE;
        window->sdl_window = SDL_CreateWindow(title ? title : "", sdl_position(x),
                                              sdl_position(y), w, h, flags);
        if (!window->sdl_window) return nullptr;
        if (const Icon* icon = registered->window_class.icon)
            SDL_SetWindowIcon(window->sdl_window, icon->picture);
    }
    Window* handle = window.get();
    state.windows.push_back(std::move(window));
    if (handle->procedure(handle, MSG_CREATE, 0, 0) == -1) {
        destroy_window(handle);
        return nullptr;
    }
    if (handle->sdl_window && (style & STYLE_VISIBLE)) {
        SDL_ShowWindow(handle->sdl_window);
        show_sdl_cursor();
    }
    return handle;
}

void destroy_window(Window* window) {
    if (!window || !window->alive) return;
    window->procedure(window, MSG_DESTROY, 0, 0);
    window->alive = false;
    // The SDL window itself lives on (hidden) until shutdown: a display device may still be
    // presenting through it.
    if (window->sdl_window) SDL_HideWindow(window->sdl_window);
}

bool window_alive(const Window* window) { return window && window->alive; }

bool post_message(Window* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    if (window && !window->alive) return false;
    state.queue.push_back({window, message, wparam, lparam});
    return true;
}

void post_quit_message(int exit_code) {
    state.queue.push_back({nullptr, MSG_QUIT, static_cast<uintptr_t>(exit_code), 0});
}

bool peek_message(Message* message) {
    internal::step_clock();
    if (internal::sdl_backend() && SDL_WasInit(SDL_INIT_VIDEO)) pump_sdl_events();
    if (state.queue.empty()) return false;
    *message = state.queue.front();
    state.queue.pop_front();
    return true;
}

bool wait_message(uint32_t timeout_ms) {
    if (!state.queue.empty()) return true;
    if (!internal::sdl_backend()) {
        advance_time(timeout_ms);
        ++state.headless_waits;
        return false;
    }
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        SDL_Delay(timeout_ms);
        return false;
    }
    // Input that arrived since the last pump, a stop signal among it, ends the wait at once.
    pump_sdl_events();
    if (state.queue.empty()) {
        SDL_WaitEventTimeout(nullptr, static_cast<int>(timeout_ms));
        pump_sdl_events();
    }
    return !state.queue.empty();
}

bool translate_message(const Message& message) {
    if (message.message != MSG_KEY_DOWN || message.wparam == KEY_OTHER) return false;
    return post_message(message.window, MSG_CHAR, message.wparam, message.lparam);
}

intptr_t dispatch_message(const Message& message) {
    if (!message.window || !message.window->alive) return 0;
    return message.window->procedure(message.window, message.message, message.wparam,
                                     message.lparam);
}

intptr_t default_window_proc(Window* window, uint32_t message, uintptr_t, intptr_t) {
    if (message == MSG_CLOSE) destroy_window(window);
    return 0;
}

int show_cursor(bool show) {
    state.cursor_counter += show ? 1 : -1;
    show_sdl_cursor();
    return state.cursor_counter;
}

void debug_output(const char* text) {
    if (text) std::fputs(text, stderr);
}

uint64_t headless_wait_count() { return state.headless_waits; }

void headless_key_down(uintptr_t key) { post_input(input_window(0), MSG_KEY_DOWN, key); }

void headless_close_window() { post_input(input_window(0), MSG_CLOSE, 0); }

void headless_click() { post_input(input_window(0), MSG_MOUSE_BUTTON_DOWN, 0); }

void headless_paint() { post_input(input_window(0), MSG_PAINT, 0); }

namespace internal {

SDL_Window* sdl_window(Window* window) { return window ? window->sdl_window : nullptr; }

void reset_windows() {
    for (const std::unique_ptr<Window>& window : state.windows)
        if (window->sdl_window) SDL_DestroyWindow(window->sdl_window);
    state.windows.clear();
    state.classes.clear();
    state.queue.clear();
    state.cursor_counter = 0;
    state.headless_waits = 0;
}

void release_icons() {
    for (const std::unique_ptr<Icon>& icon : state.icons) SDL_FreeSurface(icon->picture);
    state.icons.clear();
}

}  // namespace internal
}  // namespace platform
