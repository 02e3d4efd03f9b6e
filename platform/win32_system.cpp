// The Windows platform's backend and its reasons for failures.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/backend.h"
#include "platform/error.h"
#include "platform/win32_internal.h"

namespace platform {
namespace {

// Empty means no reason is kept; last_error then gives its fixed fallback text instead of an empty
// string.
std::string last_reason;

}  // namespace

bool use_backend(Backend backend) { return backend == Backend::windows; }

Backend current_backend() { return Backend::windows; }

void shutdown() { win32::destroy_windows(); }

void clear_error() { last_reason.clear(); }

const char* last_error() { return last_reason.empty() ? "no reason given" : last_reason.c_str(); }

namespace win32 {

void set_error(const char* format, ...) {
    char reason[256];
    va_list arguments;
    va_start(arguments, format);
    // vsnprintf cuts a longer reason to 255 characters and always terminates it, so the copy below
    // gets a valid string.
    std::vsnprintf(reason, sizeof reason, format, arguments);
    va_end(arguments);
    last_reason = reason;
}

std::string system_message(DWORD code) {
    char text[256] = "";
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                  sizeof text, nullptr);
    // Trailing line breaks and full stops are cut so the text can sit inside a longer reason.
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == '.'))
        text[--length] = '\0';
    // No system text for the code, or nothing left after stripping, gives the number instead: code
    // 5 becomes "error 5".
    if (length == 0) std::snprintf(text, sizeof text, "error %lu", static_cast<unsigned long>(code));
    return text;
}

}  // namespace win32
}  // namespace platform
