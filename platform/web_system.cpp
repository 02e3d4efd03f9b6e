// The web backend's window system: the page's canvas (#screen), its keyboard and mouse through
// emscripten's html5 API, and a present that widens the RGB565 frame to RGBA for the canvas
// (platform/web.js draws it). The page is the one window: hiding the page counts as
// minimising it. Frames go onto the canvas at 1:1, full screen or not: the page's style sheet
// scales the canvas to fit the window, its aspect kept. Nothing here waits: the page calls the
// program back on its animation frames. Reasons for failures are kept here.
#include <emscripten/html5.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/internal.h"
#include "platform/system.h"
#include "platform/web.h"
#include "platform/window.h"

extern "C" {
// platform/web.js
void web_canvas_put(const uint8_t* rgba, int width, int height);
void web_canvas_show(int shown);
void web_canvas_show_cursor(int shown);
}

namespace platform::internal {

struct SystemWindow {};

struct SystemScreen {
    int width;
    int height;
};

namespace {

constexpr const char* CANVAS = "#screen";

struct WebState {
    bool started = false;
    SystemWindow window;  // the page: one window at a time
    bool window_taken = false;
    std::vector<Message> input;  // what arrived since the last pump, its window still unknown
    std::vector<uint8_t> rgba;   // the last frame, widened
    std::string error;           // the reason of the latest failure
};

WebState web;

uintptr_t key_code(const EmscriptenKeyboardEvent& event) {
    const char* key = event.key;
    if (key[0] != '\0' && key[1] == '\0') {
        const char c = key[0];
        if (c >= 'a' && c <= 'z') return uintptr_t(c - 'a' + 'A');
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return uintptr_t(c);
        if (c == ' ') return KEY_SPACE;
        return KEY_OTHER;
    }
    if (std::strcmp(key, "Escape") == 0) return KEY_ESCAPE;
    if (std::strcmp(key, "Enter") == 0) return KEY_RETURN;
    if (std::strcmp(key, "Backspace") == 0) return KEY_BACKSPACE;
    if (std::strcmp(key, "Tab") == 0) return KEY_TAB;
    return KEY_OTHER;
}

void queue_input(uint32_t message, uintptr_t wparam) { web.input.push_back({nullptr, message, wparam, 0}); }

// Keys of our own are taken from the page (no scrolling on Space, no focus moves on Tab); the
// rest (reload, the developer tools) stay the browser's.
EM_BOOL on_key(int type, const EmscriptenKeyboardEvent* event, void*) {
    const uintptr_t key = key_code(*event);
    queue_input(type == EMSCRIPTEN_EVENT_KEYDOWN ? MSG_KEY_DOWN : MSG_KEY_UP, key);
    return key != KEY_OTHER;
}

EM_BOOL on_mouse_down(int, const EmscriptenMouseEvent*, void*) {
    queue_input(MSG_MOUSE_BUTTON_DOWN, 0);
    return false;
}

EM_BOOL on_visibility(int, const EmscriptenVisibilityChangeEvent* event, void*) {
    window_minimised(event->hidden);
    return false;
}

void listen(bool on) {
    const auto key = on ? on_key : nullptr;
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, false, key);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, false, key);
    emscripten_set_mousedown_callback(CANVAS, nullptr, false, on ? on_mouse_down : nullptr);
    emscripten_set_visibilitychange_callback(nullptr, false, on ? on_visibility : nullptr);
}

void put(const uint16_t* pixels, int width, int height, int pitch) {
    web.rgba.resize(size_t(width) * height * 4);
    uint8_t* to = web.rgba.data();
    for (int y = 0; y < height; ++y) {
        const uint16_t* row =
            reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(pixels) + size_t(y) * pitch);
        for (int x = 0; x < width; ++x, to += 4) {
            const uint32_t rgb = widen_rgb565(row[x]);
            to[0] = uint8_t(rgb >> 16);
            to[1] = uint8_t(rgb >> 8);
            to[2] = uint8_t(rgb);
            to[3] = 0xFF;
        }
    }
    web_canvas_put(web.rgba.data(), width, height);
}

}  // namespace

Backend system_backend() { return Backend::web; }

bool system_start() {
    if (!web.started) listen(true);
    web.started = true;
    return true;
}

void system_stop() {
    if (web.started) listen(false);
    web.started = false;
    web.input.clear();
    web.rgba = {};
}

void system_set_error(const char* reason) { web.error = reason; }

void system_clear_error() { web.error.clear(); }

const char* system_error() { return web.error.c_str(); }

SystemWindow* system_create_window(const char*, uint32_t, int, int, int, int, const Picture*) {
    if (web.window_taken) {
        system_set_error("the page has one window, and it is taken");
        return nullptr;
    }
    web.window_taken = true;
    return &web.window;
}

void system_show_window(SystemWindow*, bool shown) { web_canvas_show(shown); }

void system_destroy_window(SystemWindow*) {
    web_canvas_show(false);
    web.window_taken = false;
}

void system_pump_events() {
    for (const Message& message : web.input) post_input(&web.window, message.message, message.wparam);
    web.input.clear();
}

// The page's loop does the waiting: it returns to the browser and is called again on the next
// animation frame.
void system_wait_events(uint32_t) {}

void system_show_cursor(bool shown) { web_canvas_show_cursor(shown); }

SystemScreen* system_open_screen(SystemWindow*, int w, int h, bool) { return new SystemScreen{w, h}; }

void system_show_frame(SystemScreen*, const Picture& frame) {
    put(reinterpret_cast<const uint16_t*>(frame.row(0)), frame.width, frame.height, frame.pitch);
}

void system_close_screen(SystemScreen* screen, SystemWindow*) { delete screen; }

std::string system_describe_screen(const SystemScreen* screen) {
    char line[64];
    std::snprintf(line, sizeof line, "the page's canvas, pictures of %dx%d scaled by the page", screen->width,
                  screen->height);
    return line;
}

}  // namespace platform::internal

namespace platform {

void web_show_picture(const uint16_t* pixels, int width, int height) {
    internal::put(pixels, width, height, width * 2);
    web_canvas_show(true);
}

}  // namespace platform
