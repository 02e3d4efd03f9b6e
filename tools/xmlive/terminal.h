// xmlive's terminal: keys one at a time without echo while it plays, a status of a few lines
// rewritten in place, and the settings it found put back on every way out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class Action {
    pause,
    previous_order,
    next_order,
    seek_back,
    seek_forward,
    next_file,
    previous_file,
    quit,
    louder,
    quieter,
    toggle_channel
};

struct Key {
    Action action;
    int32_t channel = 0;  // toggle_channel's pattern channel, from 0: keys 1 to 9 and 0 are 0 to 9
    bool operator==(const Key&) const = default;
};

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

// The status on standard error: its lines written over in place, each cut to the terminal's
// width so that none wraps, wiped by clear(). The cursor stays at the end of the last line, where
// a line that ends the program goes on.
class StatusLine {
public:
    explicit StatusLine(bool shown) : shown_(shown) {}
    void show(const std::vector<std::string>& lines);
    void clear();
    // The columns a line may fill: one short of the terminal's width, as a line that fills it
    // would wrap on some terminals.
    int width() const;

private:
    // Back to the start of the first line shown.
    std::string to_first_line() const;

    bool shown_;
    size_t lines_shown_ = 0;
};
