// Window class, the one window, the message queue and the window procedure's default handling,
// cursor hiding and the debug output string. Main thread only.
//
// The queue holds posted messages and, with the SDL2 or web backend, the user's input: Escape
// and other keys arrive as MSG_KEY_DOWN with a key code, closing the window as MSG_CLOSE, whose
// default handling destroys the window, which sends MSG_DESTROY to the window procedure.
#pragma once

#include <cstdint>

namespace platform {

struct Window;  // opaque handle
struct Icon;    // opaque handle, owned by the platform

// The program's module: what the program's resources are looked up in (there is only one).
struct Module;
Module* program_module();

// Message numbers (the same values Windows uses, so logs read familiarly).
inline constexpr uint32_t MSG_CREATE = 0x0001;
inline constexpr uint32_t MSG_DESTROY = 0x0002;
inline constexpr uint32_t MSG_PAINT = 0x000F;
inline constexpr uint32_t MSG_CLOSE = 0x0010;
inline constexpr uint32_t MSG_QUIT = 0x0012;
inline constexpr uint32_t MSG_KEY_DOWN = 0x0100;
inline constexpr uint32_t MSG_KEY_UP = 0x0101;
inline constexpr uint32_t MSG_CHAR = 0x0102;
inline constexpr uint32_t MSG_MOUSE_BUTTON_DOWN = 0x0201;

// Key codes carried in the wParam of MSG_KEY_DOWN: 'A'..'Z', '0'..'9', space and these.
inline constexpr uintptr_t KEY_BACKSPACE = 8;
inline constexpr uintptr_t KEY_TAB = 9;
inline constexpr uintptr_t KEY_RETURN = 13;
inline constexpr uintptr_t KEY_ESCAPE = 27;
inline constexpr uintptr_t KEY_SPACE = 32;
inline constexpr uintptr_t KEY_OTHER = 0xFF;  // any key without a code of its own

// Class styles (kept in the class, without effect here) and window styles.
inline constexpr uint32_t CLASS_VREDRAW = 0x0001;
inline constexpr uint32_t CLASS_HREDRAW = 0x0002;
inline constexpr uint32_t CLASS_DBLCLKS = 0x0008;
inline constexpr uint32_t CLASS_OWNDC = 0x0020;
inline constexpr uint32_t STYLE_POPUP = 0x80000000;  // no title bar, no border
inline constexpr uint32_t STYLE_VISIBLE = 0x10000000;
inline constexpr uint32_t STYLE_THICK_FRAME = 0x00040000;  // a border that resizes the window
// A title bar, the system's buttons and a border that resizes.
inline constexpr uint32_t STYLE_OVERLAPPED_WINDOW = 0x00CF0000;

// A position that centres the window on the screen.
inline constexpr int POSITION_CENTRED = 0x2FFF0000;

using WindowProc = intptr_t (*)(Window* window, uint32_t message, uintptr_t wparam, intptr_t lparam);

struct WindowClass {
    uint32_t style;
    WindowProc procedure;
    const Icon* icon;  // from load_icon; may be null
    const char* class_name;
};

struct Message {
    Window* window;  // null for a message to the thread (MSG_QUIT)
    uint32_t message;
    uintptr_t wparam;
    intptr_t lparam;
};

// The icon resource `id` (type "ICON", a BMP); null when there is none. Shared, never freed by
// the caller.
const Icon* load_icon(Module* module, int id);

// Registers a window class; false when the name is taken, the procedure is null or the window
// system cannot start (last_error, platform/error.h, then says why: no display, for one).
bool register_class(const WindowClass& window_class);

// Creates a window of a registered class at (x, y) (or POSITION_CENTRED) with the size w x h,
// sends it MSG_CREATE and, with STYLE_VISIBLE, shows it. Null when the class is unknown or the
// window cannot be made.
Window* create_window(const char* class_name, const char* title, uint32_t style, int x, int y, int w, int h);

// Destroys the window: sends MSG_DESTROY to its procedure, then hides it for good. The handle
// stays valid (as a dead window) until shutdown(). Does nothing to a destroyed window.
void destroy_window(Window* window);

// True until the window is destroyed.
bool window_alive(const Window* window);

// Appends a message to the queue; false when the window is destroyed.
bool post_message(Window* window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// Posts MSG_QUIT with `exit_code` as its wParam to the queue.
void post_quit_message(int exit_code);

// Takes the oldest message off the queue into `message` without waiting; false when there is none.
// With the SDL2 or web backend it first moves the pending input into the queue.
bool peek_message(Message* message);

// Waits until a message is queued (user input included) or `timeout_ms` has passed, whichever
// comes first, and tells whether one is. The headless backend never waits in real time: with an
// empty queue its clock moves on by the timeout instead. The web backend cannot wait either: the
// page runs the program between its animation frames, so the wait ends at once and the time
// passes in the page until the next one. On the SDL2 backend a SIGINT or SIGTERM is seen when
// the wait ends, so a caller keeps its timeouts short.
bool wait_message(uint32_t timeout_ms);

// For a key down with a character (the codes listed above but KEY_OTHER) posts MSG_CHAR with
// that character; true when it posted one.
bool translate_message(const Message& message);

// Calls the procedure of the message's window; 0 for a thread message or a destroyed window.
intptr_t dispatch_message(const Message& message);

// What a window procedure falls back on: MSG_CLOSE destroys the window; everything else is
// accepted and answered 0.
intptr_t default_window_proc(Window* window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// Shows (+1) or hides (-1) the mouse cursor by a display counter; the cursor is visible while the
// counter is 0 or more. Returns the new counter.
int show_cursor(bool show);

// Writes a diagnostic text (to standard error; on Windows to the debugger too).
void debug_output(const char* text);

// Shows `text` under `caption` in the system's message box over `window` (may be null) and waits
// until the user closes it; false, showing nothing, where the platform has no such boxes (every
// backend but Windows').
bool message_box(Window* window, const char* text, const char* caption);

}  // namespace platform
