#include "tools/cli/progress_line.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

ProgressLine::ProgressLine(const char* tool, bool wanted) : tool_(tool), shown_(wanted && isatty(STDERR_FILENO) == 1) {}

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
