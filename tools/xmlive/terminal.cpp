#include "tools/xmlive/terminal.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace {

constexpr char ESCAPE = '\x1b';

termios saved_settings{};
termios key_settings{};
volatile std::sig_atomic_t entered = false;

// The signal handlers below are async-signal-safe: tcsetattr, sigaction and raise are.

// The keys again, once the terminal is ours; in the background, at the next SIGCONT that `fg` sends.
void take_keys() {
    if (entered && tcgetpgrp(STDIN_FILENO) == getpgrp()) tcsetattr(STDIN_FILENO, TCSANOW, &key_settings);
}

// Ctrl-Z: the terminal as it was while we are stopped, as a shell expects to find it.
void suspend(int) {
    const int saved_errno = errno;
    if (entered) tcsetattr(STDIN_FILENO, TCSANOW, &saved_settings);
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    struct sigaction ours {};
    sigaction(SIGTSTP, &stop, &ours);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, SIGTSTP);
    pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
    raise(SIGTSTP);  // stopped here until SIGCONT; an orphaned process group is not stopped at all
    sigaction(SIGTSTP, &ours, nullptr);
    take_keys();
    errno = saved_errno;
}

// Continued, after `fg` or any stop.
void resume(int) {
    const int saved_errno = errno;
    take_keys();
    errno = saved_errno;
}

void handle_stops(void (*suspend_handler)(int), void (*resume_handler)(int)) {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    action.sa_handler = suspend_handler;
    sigaction(SIGTSTP, &action, nullptr);
    action.sa_handler = resume_handler;
    sigaction(SIGCONT, &action, nullptr);
}

// The width of the terminal on standard error in columns, 80 when it does not say.
int terminal_columns() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

}  // namespace

std::vector<Key> KeyDecoder::feed(const std::string& bytes) {
    std::vector<Key> keys;
    pending_ += bytes;
    size_t at = 0;
    while (at < pending_.size()) {
        const char c = pending_[at];
        if (c != ESCAPE) {
            switch (c) {
                case ' ': keys.push_back({Action::pause}); break;
                case 'q':
                case 'Q': keys.push_back({Action::quit}); break;
                case 'n':
                case 'N': keys.push_back({Action::next_file}); break;
                case 'p':
                case 'P': keys.push_back({Action::previous_file}); break;
                case '[': keys.push_back({Action::seek_back}); break;
                case ']': keys.push_back({Action::seek_forward}); break;
                case '+':
                case '=': keys.push_back({Action::louder}); break;  // + unshifted on many keyboards
                case '-': keys.push_back({Action::quieter}); break;
                case '0': keys.push_back({Action::toggle_channel, 9}); break;
                default:
                    if (c >= '1' && c <= '9') keys.push_back({Action::toggle_channel, c - '1'});
                    break;
            }
            ++at;
            continue;
        }
        if (at + 1 == pending_.size()) break;  // wait for what follows
        const char introducer = pending_[at + 1];
        if (introducer != '[' && introducer != 'O') {
            keys.push_back({Action::quit});  // Escape, then another key
            ++at;
            continue;
        }
        // A sequence ends with a byte from '@' to '~'; any parameters come before it.
        size_t end = at + 2;
        while (end < pending_.size() && !(pending_[end] >= '@' && pending_[end] <= '~')) ++end;
        if (end == pending_.size()) break;
        if (end == at + 2 && pending_[end] == 'C') keys.push_back({Action::next_order});
        if (end == at + 2 && pending_[end] == 'D') keys.push_back({Action::previous_order});
        at = end + 1;
    }
    pending_.erase(0, at);
    return keys;
}

std::vector<Key> KeyDecoder::timeout() {
    std::vector<Key> keys;
    if (pending_ == std::string(1, ESCAPE)) keys.push_back({Action::quit});
    pending_.clear();
    return keys;
}

bool on_terminal() {
    return isatty(STDIN_FILENO) == 1 && isatty(STDERR_FILENO) == 1 && tcgetpgrp(STDIN_FILENO) == getpgrp();
}

bool terminal_enter() {
    if (entered) return true;
    if (tcgetattr(STDIN_FILENO, &saved_settings) != 0) return false;
    key_settings = saved_settings;
    key_settings.c_lflag &= ~tcflag_t(ICANON | ECHO);
    key_settings.c_cc[VMIN] = 1;
    key_settings.c_cc[VTIME] = 0;
    key_settings.c_cc[VQUIT] = _POSIX_VDISABLE;  // its signal would end the program without a word
    if (tcsetattr(STDIN_FILENO, TCSANOW, &key_settings) != 0) return false;
    entered = true;
    handle_stops(suspend, resume);
    return true;
}

void terminal_leave() {
    if (!entered) return;
    handle_stops(SIG_DFL, SIG_DFL);
    entered = false;
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_settings);
}

std::string read_keys(int milliseconds) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, milliseconds) <= 0 || !(input.revents & POLLIN)) return "";
    char bytes[64];
    const ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
    return got > 0 ? std::string(bytes, size_t(got)) : "";
}

int StatusLine::width() const { return terminal_columns() - 1; }

std::string StatusLine::to_first_line() const {
    return lines_shown_ > 1 ? "\x1b[" + std::to_string(lines_shown_ - 1) + "A\r" : "\r";
}

void StatusLine::show(const std::vector<std::string>& lines) {
    if (!shown_ || lines.empty()) return;
    const int room = width();
    std::string out = to_first_line();
    for (size_t index = 0; index < lines.size(); ++index) {
        const std::string& text = lines[index];
        if (index > 0) out += "\r\n";
        int columns = 0;
        for (size_t at = 0; at < text.size() && columns < room; ++columns) {
            // One column per character: its UTF-8 continuation bytes come along.
            size_t next = at + 1;
            while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
            out.append(text, at, next - at);
            at = next;
        }
        // The last line also wipes what stood below it, if an earlier status had more lines.
        out += index + 1 < lines.size() ? "\x1b[K" : "\x1b[J";
    }
    std::fputs(out.c_str(), stderr);
    std::fflush(stderr);
    lines_shown_ = lines.size();
}

void StatusLine::clear() {
    if (!shown_ || lines_shown_ == 0) return;
    std::fputs((to_first_line() + "\x1b[J").c_str(), stderr);
    std::fflush(stderr);
    lines_shown_ = 0;
}
