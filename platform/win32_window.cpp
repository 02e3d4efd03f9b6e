// platform/window.h and the clock over the Windows user interface: a registered class whose
// window procedure hands the platform's messages to the program's procedure, the thread's own
// message queue, GetTickCount and the system's cursor and message boxes.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/win32_internal.h"
#include "platform/window.h"

namespace platform {

struct Icon {
    int id;
    HICON handle;
};

namespace {

struct RegisteredClass {
    std::string name;
    WindowProc procedure;
};

// Windows are kept (dead or alive) until shutdown so that handles held by the program stay valid.
struct WindowState {
    Module program{GetModuleHandleA(nullptr)};
    std::vector<RegisteredClass> classes;
    std::vector<std::unique_ptr<Window>> windows;
    std::vector<std::unique_ptr<Icon>> icons;
};

WindowState state;

const RegisteredClass* find_class(const char* name) {
    for (const RegisteredClass& registered : state.classes)
        if (registered.name == name) return &registered;
    return nullptr;
}

Window* find_window(HWND handle) {
    for (const std::unique_ptr<Window>& window : state.windows)
        if (window->handle == handle) return window.get();
    return nullptr;
}

// The key codes of platform/window.h are the virtual-key codes they stand for.
uintptr_t key_code(WPARAM virtual_key) {
    if ((virtual_key >= 'A' && virtual_key <= 'Z') || (virtual_key >= '0' && virtual_key <= '9')) return virtual_key;
    switch (virtual_key) {
        case VK_BACK:
        case VK_TAB:
        case VK_RETURN:
        case VK_ESCAPE:
        case VK_SPACE: return virtual_key;
        default: return KEY_OTHER;
    }
}

// Calls the program's procedure. A paint request it answered is validated here: the platform
// has no paint calls, and an invalid window would be asked to paint again at once, forever.
intptr_t deliver(Window* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    intptr_t result = window->procedure(window, message, wparam, lparam);
    if (message == MSG_PAINT && window->alive) ValidateRect(window->handle, nullptr);
    return result;
}

// The messages the platform names; the system's others get its default handling straight away.
bool platform_message(UINT message) {
    switch (message) {
        case WM_CREATE:
        case WM_DESTROY:
        case WM_PAINT:
        case WM_CLOSE:
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_CHAR:
        case WM_LBUTTONDOWN: return true;
        default: return false;
    }
}

LRESULT CALLBACK system_window_proc(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* window = static_cast<Window*>(reinterpret_cast<CREATESTRUCTA*>(lparam)->lpCreateParams);
        window->handle = handle;
        SetWindowLongPtrA(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
    }
    auto* window = reinterpret_cast<Window*>(GetWindowLongPtrA(handle, GWLP_USERDATA));
    if (message == WM_NCDESTROY && window) window->alive = false;
    if (!window || !window->alive || !platform_message(message)) return DefWindowProcA(handle, message, wparam, lparam);
    return deliver(window, message, message == WM_KEYDOWN ? key_code(wparam) : wparam, lparam);
}

}  // namespace

Module* program_module() { return &state.program; }

const Icon* load_icon(Module* module, int id) {
    for (const std::unique_ptr<Icon>& icon : state.icons)
        if (icon->id == id) return icon.get();
    HICON handle = LoadIconA(module ? module->instance : state.program.instance, MAKEINTRESOURCEA(id));
    if (!handle) return nullptr;
    state.icons.push_back(std::make_unique<Icon>(Icon{id, handle}));
    return state.icons.back().get();
}

bool register_class(const WindowClass& window_class) {
    if (!window_class.procedure || !window_class.class_name || find_class(window_class.class_name)) return false;
    WNDCLASSEXA system_class{};
    system_class.cbSize = sizeof system_class;
    system_class.style = window_class.style;
    system_class.lpfnWndProc = system_window_proc;
    system_class.hInstance = state.program.instance;
    system_class.hIcon = window_class.icon ? window_class.icon->handle : nullptr;
    system_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    system_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    system_class.lpszClassName = window_class.class_name;
    if (!RegisterClassExA(&system_class)) {
        win32::set_error("the window class cannot be registered: %s", win32::system_message(GetLastError()).c_str());
        return false;
    }
    state.classes.push_back({window_class.class_name, window_class.procedure});
    return true;
}

Window* create_window(const char* class_name, const char* title, uint32_t style, int x, int y, int w, int h) {
    const RegisteredClass* registered = class_name ? find_class(class_name) : nullptr;
    if (!registered) return nullptr;
    // w x h is the picture's size: a frame, when the style has one, goes around it.
    RECT frame{0, 0, w, h};
    AdjustWindowRect(&frame, style, FALSE);
    const int outer_width = frame.right - frame.left, outer_height = frame.bottom - frame.top;
    if (x == POSITION_CENTRED) x = (GetSystemMetrics(SM_CXSCREEN) - outer_width) / 2;
    if (y == POSITION_CENTRED) y = (GetSystemMetrics(SM_CYSCREEN) - outer_height) / 2;
    state.windows.push_back(std::make_unique<Window>(Window{registered->procedure, nullptr, true}));
    Window* window = state.windows.back().get();
    // WM_CREATE reaches the program's procedure before CreateWindowExA returns; -1 from it fails
    // the creation and destroys the window.
    HWND handle = CreateWindowExA(0, class_name, title, style, x, y, outer_width, outer_height, nullptr, nullptr,
                                  state.program.instance, window);
    if (!handle) {
        win32::set_error("the window cannot be made: %s", win32::system_message(GetLastError()).c_str());
        window->alive = false;
        return nullptr;
    }
    return window;
}

void destroy_window(Window* window) {
    if (window && window->alive) DestroyWindow(window->handle);
}

bool window_alive(const Window* window) { return window && window->alive; }

bool post_message(Window* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    if (window && !window->alive) return false;
    return PostMessageA(window ? window->handle : nullptr, message, wparam, lparam) != 0;
}

void post_quit_message(int exit_code) { PostQuitMessage(exit_code); }

bool peek_message(Message* message) {
    MSG system_message;
    while (PeekMessageA(&system_message, nullptr, 0, 0, PM_REMOVE)) {
        Window* window = system_message.hwnd ? find_window(system_message.hwnd) : nullptr;
        // Windows that the system or a library made for itself are served here.
        if (system_message.hwnd && !window) {
            TranslateMessage(&system_message);
            DispatchMessageA(&system_message);
            continue;
        }
        const bool key_down = system_message.message == WM_KEYDOWN;
        *message = {window, system_message.message, key_down ? key_code(system_message.wParam) : system_message.wParam,
                    system_message.lParam};
        return true;
    }
    return false;
}

bool wait_message(uint32_t timeout_ms) {
    if (HIWORD(GetQueueStatus(QS_ALLINPUT)) != 0) return true;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, timeout_ms, QS_ALLINPUT);
    return HIWORD(GetQueueStatus(QS_ALLINPUT)) != 0;
}

bool translate_message(const Message& message) {
    if (message.message != MSG_KEY_DOWN || message.wparam == KEY_OTHER) return false;
    return post_message(message.window, MSG_CHAR, message.wparam, message.lparam);
}

intptr_t dispatch_message(const Message& message) {
    if (!message.window || !message.window->alive) return 0;
    return deliver(message.window, message.message, message.wparam, message.lparam);
}

intptr_t default_window_proc(Window* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    if (!window || !window->alive) return 0;
    return DefWindowProcA(window->handle, message, wparam, lparam);
}

int show_cursor(bool show) { return ShowCursor(show); }

void debug_output(const char* text) {
    if (!text) return;
    OutputDebugStringA(text);
    std::fputs(text, stderr);
}

bool message_box(Window* window, const char* text, const char* caption) {
    HWND owner = window && window->alive ? window->handle : nullptr;
    return MessageBoxA(owner, text, caption, MB_OK | MB_ICONERROR) != 0;
}

uint32_t tick_count() { return GetTickCount(); }

namespace win32 {

void destroy_windows() {
    for (const std::unique_ptr<Window>& window : state.windows) destroy_window(window.get());
    state.windows.clear();
    for (const RegisteredClass& registered : state.classes)
        UnregisterClassA(registered.name.c_str(), state.program.instance);
    state.classes.clear();
    // Icons from LoadIcon are the system's to free.
    state.icons.clear();
}

}  // namespace win32
}  // namespace platform
