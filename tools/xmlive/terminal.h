// xmlive's terminal: keys one at a time without echo while it plays, one status line rewritten in
// place, and the settings it found put back on every way out.
#pragma once

#include <string>
#include <vector>

enum class Key { pause, previous_order, next_order, seek_back, seek_forward, next_file, previous_file, quit };

// Turns the bytes a terminal sends into keys. An escape byte alone is the Escape key only when
// nothing follows it soon: arrows arrive as escape sequences ("\e[C", or "\eOC" in the
// terminal's application mode).
class KeyDecoder {
public:
    // The keys that `bytes` complete; an unfinished escape sequence waits for more.
    std::vector<Key> feed(const std::string& bytes);
    // True while an escape byte waits for what may follow it.
    bool escape_pending() const { return !pending_.empty(); }
    // Nothing followed: the waiting escape byte is the Escape key.
    std::vector<Key> timeout();

private:
    std::string pending_;
};

// Standard input and standard error are this process's terminal, and it is in the foreground.
bool on_terminal();

// Switches standard input's terminal to keys without echo (signal keys such as Ctrl-C still
// work; Ctrl-\ does nothing) and remembers how it was. False when it cannot. Until
// terminal_leave, Ctrl-Z (SIGTSTP) puts the settings back before the process stops, and SIGCONT
// switches to keys again once the process is in the foreground.
bool terminal_enter();
// Puts the terminal's settings back as terminal_enter found them; harmless when not entered.
void terminal_leave();

// Waits up to `milliseconds` for bytes from standard input; returns them ("" when none came or a
// signal arrived).
std::string read_keys(int milliseconds);

// The status line on standard error: written over in place, cut to the terminal's width so that
// it never wraps, wiped by clear().
class StatusLine {
public:
    explicit StatusLine(bool shown) : shown_(shown) {}
    void show(const std::string& text);
    void clear();

private:
    bool shown_;
    bool visible_ = false;
};
