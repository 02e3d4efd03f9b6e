/*
 * Windows, classes and the message queue for the software platform, kept in one static state that
 * lives until reset_windows. post_message, post_quit_message and the input helpers append to one
 * queue, and peek_message pops its front after stepping the clock and, with the system backend,
 * pumping system events. With the system backend each Window owns a SystemWindow; without it the
 * headless_* calls feed input to the first live window and wait_message only advances time.
 * create_window and destroy_window call the program's procedure directly for MSG_CREATE and
 * MSG_DESTROY rather than queueing them.
 */
#include "platform/window.h"

#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/internal.h"
#include "platform/resources.h"
#include "platform/system.h"

namespace platform {

// Holds nothing: program_module hands out the one in state, and load_icon ignores the module it is
// given.
struct Module {};

struct Icon {
    int id;
    internal::Picture picture;
};

struct Window {
    WindowProc procedure;
    internal::SystemWindow* system_window;  // null with the headless backend
    // Cleared by destroy_window; the Window object itself stays in state.windows, so the program's
    // pointer stays usable.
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
    // Works like the system's display count: the cursor shows while it is zero or above, so it
    // starts visible.
    int cursor_counter = 0;
    // Counts headless wait_message calls that found the queue empty.
    uint64_t headless_waits = 0;
};

WindowState state;

const RegisteredClass* find_class(const char* name) {
    for (const RegisteredClass& registered : state.classes)
        if (registered.name == name) return &registered;
    return nullptr;
}

// The window that user input goes to: the one behind `target`, else the first one alive.
Window* input_window(internal::SystemWindow* target) {
    // With windows A (dead), B and C (alive) and a null target, B is returned.
    Window* first_alive = nullptr;
    for (const std::unique_ptr<Window>& window : state.windows) {
        if (!window->alive) continue;
        if (target && window->system_window == target) return window.get();
        if (!first_alive) first_alive = window.get();
    }
    return first_alive;
}

void post_input(Window* window, uint32_t message, uintptr_t wparam) {
    // Input for no live window is dropped; lparam is always 0.
    if (window) state.queue.push_back({window, message, wparam, 0});
}

void show_system_cursor() {
    if (internal::system_backend_active()) internal::system_show_cursor(state.cursor_counter >= 0);
}

}  // namespace

Module* program_module() { return &state.program; }

const Icon* load_icon(Module*, int id) {
    for (const std::unique_ptr<Icon>& icon : state.icons)
        if (icon->id == id) return icon.get();
    const EmbeddedResource* resource = find_resource("ICON", nullptr, id);
    if (!resource) return nullptr;
    auto icon = std::make_unique<Icon>(Icon{id, {}});
    int32_t stored_depth = 0;
    // On a decode failure the icon is freed and nothing is cached, so a later call with the same
    // id tries the resource again.
    if (!internal::decode_bmp(resource->data, resource->size, &icon->picture, &stored_depth)) return nullptr;
    state.icons.push_back(std::move(icon));
    return state.icons.back().get();
}

bool register_class(const WindowClass& window_class) {
    // A requested test failure comes before any check of the arguments.
    if (internal::should_fail(Failure::register_class)) return false;
    if (!window_class.procedure || !window_class.class_name) return false;
    if (find_class(window_class.class_name)) return false;
    if (internal::system_backend_active() && !internal::system_start()) return false;
    state.classes.push_back({window_class.class_name, window_class});
    return true;
}

Window* create_window(const char* class_name, const char* title, uint32_t style, int x, int y, int w, int h) {
    if (internal::should_fail(Failure::create_window) || !class_name) return nullptr;
    const RegisteredClass* registered = find_class(class_name);
    if (!registered) return nullptr;
    // The window counts as alive before MSG_CREATE, so the procedure can post to it.
    auto window = std::make_unique<Window>(Window{registered->window_class.procedure, nullptr, true});
    if (internal::system_backend_active()) {
        // Created hidden so that MSG_CREATE runs before the window is seen, as the style asks.
        const Icon* icon = registered->window_class.icon;
        window->system_window =
            internal::system_create_window(title, style, x, y, w, h, icon ? &icon->picture : nullptr);
        // A failed system window leaves nothing in state.windows.
        if (!window->system_window) return nullptr;
    }
    Window* handle = window.get();
    state.windows.push_back(std::move(window));
    // -1 runs destroy_window, which sends MSG_DESTROY and marks the window dead; the Window stays
    // kept until shutdown.
    if (handle->procedure(handle, MSG_CREATE, 0, 0) == -1) {
        destroy_window(handle);
        return nullptr;
    }
    if (handle->system_window && (style & STYLE_VISIBLE)) {
        internal::system_show_window(handle->system_window, true);
        show_system_cursor();
    }
    return handle;
}

void destroy_window(Window* window) {
    if (!window || !window->alive) return;
    // The procedure still sees the window alive here; a second call returns early because alive is
    // already false.
    window->procedure(window, MSG_DESTROY, 0, 0);
    window->alive = false;
    // The system's window itself lives on (hidden) until shutdown: a display device may still be
    // presenting through it.
    if (window->system_window) internal::system_show_window(window->system_window, false);
}

bool window_alive(const Window* window) { return window && window->alive; }

bool post_message(Window* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    // A null window is accepted and queued; dispatch_message gives 0 for it.
    if (window && !window->alive) return false;
    state.queue.push_back({window, message, wparam, lparam});
    return true;
}

void post_quit_message(int exit_code) {
    // The exit code travels in wparam, so -1 becomes the largest uintptr_t.
    state.queue.push_back({nullptr, MSG_QUIT, static_cast<uintptr_t>(exit_code), 0});
}

bool peek_message(Message* message) {
    // The clock steps on every peek, even when the queue turns out empty.
    internal::step_clock();
    if (internal::system_backend_active()) internal::system_pump_events();
    if (state.queue.empty()) return false;
    *message = state.queue.front();
    state.queue.pop_front();
    return true;
}

bool wait_message(uint32_t timeout_ms) {
    if (!state.queue.empty()) return true;
    if (!internal::system_backend_active()) {
        // Headless, nothing can fill the queue while waiting, so time jumps by the whole timeout
        // and the wait reports no message.
        advance_time(timeout_ms);
        ++state.headless_waits;
        return false;
    }
    // Input that arrived since the last pump, a stop signal among it, ends the wait at once.
    internal::system_pump_events();
    if (state.queue.empty()) {
        internal::system_wait_events(timeout_ms);
        internal::system_pump_events();
    }
    return !state.queue.empty();
}

bool translate_message(const Message& message) {
    if (message.message != MSG_KEY_DOWN || message.wparam == KEY_OTHER) return false;
    // MSG_CHAR goes to the back of the queue, behind anything already posted.
    return post_message(message.window, MSG_CHAR, message.wparam, message.lparam);
}

intptr_t dispatch_message(const Message& message) {
    if (!message.window || !message.window->alive) return 0;
    return message.window->procedure(message.window, message.message, message.wparam, message.lparam);
}

intptr_t default_window_proc(Window* window, uint32_t message, uintptr_t, intptr_t) {
    // MSG_CLOSE destroys the window; every other message is ignored with 0.
    if (message == MSG_CLOSE) destroy_window(window);
    return 0;
}

int show_cursor(bool show) {
    // From 0, two hides give -2 and keep the cursor hidden until two shows bring it back to 0.
    state.cursor_counter += show ? 1 : -1;
    show_system_cursor();
    return state.cursor_counter;
}

void debug_output(const char* text) {
    if (text) std::fputs(text, stderr);
}

bool message_box(Window*, const char*, const char*) { return false; }

uint64_t headless_wait_count() { return state.headless_waits; }

// These helpers target the first live window and drop the input when there is none.
void headless_key_down(uintptr_t key) { post_input(input_window(nullptr), MSG_KEY_DOWN, key); }

void headless_close_window() { post_input(input_window(nullptr), MSG_CLOSE, 0); }

void headless_click() { post_input(input_window(nullptr), MSG_MOUSE_BUTTON_DOWN, 0); }

void headless_paint() { post_input(input_window(nullptr), MSG_PAINT, 0); }

namespace internal {

// Input from a system window goes to its own live window, else to the first live one.
void post_input(SystemWindow* target, uint32_t message, uintptr_t wparam) {
    platform::post_input(input_window(target), message, wparam);
}

SystemWindow* system_window(Window* window) { return window ? window->system_window : nullptr; }

void reset_windows() {
    // Unlike destroy_window, this destroys the system windows; icons are left for release_icons.
    for (const std::unique_ptr<Window>& window : state.windows)
        if (window->system_window) system_destroy_window(window->system_window);
    state.windows.clear();
    state.classes.clear();
    state.queue.clear();
    state.cursor_counter = 0;
    state.headless_waits = 0;
}

void release_icons() { state.icons.clear(); }

}  // namespace internal
}  // namespace platform
