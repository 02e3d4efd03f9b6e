// What the Windows platform's files share among themselves; not for use outside platform/.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/window.h"

namespace platform {

struct Module {
    HINSTANCE instance;
};

struct Window {
    WindowProc procedure;
    HWND handle;
    bool alive;  // until the system destroys the window
};

// A memory context holding a bitmap, or a surface's context.
struct DeviceContext {
    HDC dc;
    bool memory;
    HGDIOBJ previous_bitmap;  // a memory context's, put back before it is deleted
};

namespace win32 {

// Keeps `format`'s text (printf's) as the reason last_error gives.
void set_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The system's own words for an error code from GetLastError, without the line break.
std::string system_message(DWORD code);
// Destroys every window the program made (shutdown).
void destroy_windows();

}  // namespace win32
}  // namespace platform
