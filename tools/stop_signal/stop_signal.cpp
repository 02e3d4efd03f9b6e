#include "tools/stop_signal/stop_signal.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>

namespace {

// Those whose default action ends the process; the faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT, SIGTRAP, SIGSYS) report the program's own failure and keep their action. The
// real-time signals are added where the set is made.
constexpr int STOP_SIGNALS[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGPIPE, SIGALRM, SIGTERM,   SIGUSR1, SIGUSR2,
                                SIGPOLL, SIGPROF, SIGVTALRM, SIGXCPU, SIGXFSZ, SIGSTKFLT, SIGPWR};

volatile std::sig_atomic_t received = 0;
std::atomic<bool> ending_at_once{false};
std::string file_to_remove;  // its storage; the handler reads it through `file_to_remove_name`
std::atomic<const char*> file_to_remove_name{nullptr};
sigset_t caught;

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<const char*>::is_always_lock_free,
              "read by a signal handler");

// Async-signal-safe: the handler calls it.
[[noreturn]] void end_by(int signal_number) {
    if (const char* path = file_to_remove_name.load()) unlink(path);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal_number);
    pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
    raise(signal_number);
    _exit(128 + signal_number);
}

void note_stop_signal(int signal_number) {
    if (ending_at_once) end_by(signal_number);
    received = signal_number;
}

}  // namespace

void catch_stop_signals() {
    sigemptyset(&caught);
    struct sigaction action {};
    action.sa_handler = note_stop_signal;
    action.sa_flags = 0;  // no SA_RESTART: a wait in a system call ends with EINTR
    sigemptyset(&action.sa_mask);
    const auto catch_one = [&](int signal_number) {
        // A signal ignored from the start stays ignored (SIGHUP under nohup), but for SIGINT and
        // SIGTERM: a shell without job control starts background commands with SIGINT ignored,
        // and they have always been stopped by it.
        struct sigaction before {};
        if (sigaction(signal_number, nullptr, &before) != 0) return;
        if (before.sa_handler == SIG_IGN && signal_number != SIGINT && signal_number != SIGTERM) return;
        sigaddset(&caught, signal_number);
        sigaction(signal_number, &action, nullptr);
    };
    for (int signal_number : STOP_SIGNALS) catch_one(signal_number);
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) catch_one(signal_number);
}

int stop_signal() { return received; }

void die_of_stop_signal() { end_by(received); }

void end_at_stop_signal() {
    ending_at_once = true;
    if (received != 0) end_by(received);
}

void remove_at_stop_signal(const std::string& path) {
    file_to_remove_name = nullptr;
    file_to_remove = path;
    if (!path.empty()) file_to_remove_name = file_to_remove.c_str();
}

StopSignalsHeld::StopSignalsHeld() { pthread_sigmask(SIG_BLOCK, &caught, &previous_); }

StopSignalsHeld::~StopSignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
