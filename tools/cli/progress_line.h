// One line of progress on a terminal, "TOOL: TEXT", rewritten in place and wiped at the end;
// nothing at all when standard error is not a terminal.
#pragma once

#include <string>

class ProgressLine {
public:
    // `wanted` false keeps it quiet wherever standard error goes.
    ProgressLine(const char* tool, bool wanted = true);
    void show(const std::string& text);
    void clear();

private:
    const char* tool_;
    bool shown_;
    int width_ = 0;  // of the widest line shown, to be blanked
};
