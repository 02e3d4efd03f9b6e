#include "tools/cli/progress_line.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>

namespace {

bool standard_error_is_terminal() {
#ifdef _WIN32
    // The C library's isatty holds NUL and every other character device for one.
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
#else
    return isatty(STDERR_FILENO) == 1;
#endif
}

}  // namespace

ProgressLine::ProgressLine(const char* tool, bool wanted)
    : tool_(tool), shown_(wanted && standard_error_is_terminal()) {}

void ProgressLine::show(const std::string& text) {
    if (!shown_) return;
    const int width = std::fprintf(stderr, "\r%s: %s", tool_, text.c_str()) - 1;
    // A shorter line than before leaves the end of the earlier one blank.
    std::fprintf(stderr, "%*s", std::max(width_ - width, 0), "");
    width_ = std::max(width_, width);
}

void ProgressLine::clear() {
    if (!shown_ || width_ == 0) return;
    std::fprintf(stderr, "\r%*s\r", width_, "");
    width_ = 0;
}
