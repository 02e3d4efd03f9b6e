#include "tools/stop_signal/stop_signal.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "tools/atomic_file/file_system.h"
#else
#include <pthread.h>
#include <unistd.h>
#endif

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace {

#ifndef _WIN32
// Those whose default action ends the process; the faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT, SIGTRAP, SIGSYS) report the program's own failure and keep their action. The
// real-time signals are added where the set is made.
constexpr int STOP_SIGNALS[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGPIPE, SIGALRM, SIGTERM,   SIGUSR1, SIGUSR2,
                                SIGPOLL, SIGPROF, SIGVTALRM, SIGXCPU, SIGXFSZ, SIGSTKFLT, SIGPWR};

sigset_t caught;
#endif

volatile std::sig_atomic_t received = 0;
std::atomic<bool> ending_at_once{false};

// The files to remove, one slot per thread while it names one; the handler reads the names.
std::atomic<bool> slot_taken[MAX_REMOVING_THREADS];
std::atomic<const char*> file_to_remove_name[MAX_REMOVING_THREADS];
std::string file_to_remove[MAX_REMOVING_THREADS];  // the names' storage
// Held while a file is created and named, so that die_of_stop_signal sees it named.
std::mutex naming;

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<const char*>::is_always_lock_free,
              "read by a signal handler");

// The calling thread's slot, -1 while it names no file. Plain data: a thread-local object with a
// destructor costs an allocation that may fail.
thread_local int thread_slot = -1;

#ifdef _WIN32
// Windows calls the handler on a thread of its own, which may wait for `naming`. A console that
// closes (or a logoff, a shutdown) ends the process when the handler returns: those end it at
// once. The exit status is the one Ctrl+C gives a program that does not catch it.
[[noreturn]] void end_by(int) {
    for (const std::atomic<const char*>& name : file_to_remove_name) {
        // Removed when the process ends: the file is open, shared for deletion.
        if (const char* path = name.load()) remove_file(path);
    }
    // At once, as a signal ends a process: nothing flushed, nothing waited for.
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    for (;;) Sleep(INFINITE);
}

BOOL WINAPI note_console_event(DWORD event) {
    received = event == CTRL_C_EVENT ? SIGINT : event == CTRL_BREAK_EVENT ? SIGBREAK : SIGTERM;
    if (ending_at_once || (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)) die_of_stop_signal();
    return TRUE;
}
#else
// Async-signal-safe: the handler calls it.
[[noreturn]] void end_by(int signal_number) {
    for (const std::atomic<const char*>& name : file_to_remove_name) {
        if (const char* path = name.load()) unlink(path);
    }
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
#endif

}  // namespace

#ifdef _WIN32
void catch_stop_signals() {
    // Ctrl+C may have been ignored from the start: it has always stopped the tools, as SIGINT.
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(note_console_event, TRUE);
}
#else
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
#endif

int stop_signal() { return received; }

void die_of_stop_signal() {
    naming.lock();  // never unlocked: the process ends
    end_by(received);
}

void end_at_stop_signal() {
    ending_at_once = true;
    if (received != 0) end_by(received);
}

void remove_at_stop_signal(const std::string& path) {
    if (thread_slot >= 0) {
        file_to_remove_name[thread_slot] = nullptr;
        file_to_remove[thread_slot].clear();
        slot_taken[thread_slot] = false;
        thread_slot = -1;
    }
    if (path.empty()) return;
    for (int slot = 0; slot < MAX_REMOVING_THREADS; ++slot) {
        if (slot_taken[slot].exchange(true)) continue;
        thread_slot = slot;
        file_to_remove[slot] = path;
        file_to_remove_name[slot] = file_to_remove[slot].c_str();
        return;
    }
}

#ifdef _WIN32
// No thread takes a console event but the one Windows makes for it.
std::jthread thread_without_stop_signals(std::function<void(std::stop_token)> body) {
    return std::jthread(std::move(body));
}

StopSignalsHeld::StopSignalsHeld() { naming.lock(); }

StopSignalsHeld::~StopSignalsHeld() { naming.unlock(); }
#else
std::jthread thread_without_stop_signals(std::function<void(std::stop_token)> body) {
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &caught, &previous);
    // The new thread starts with the mask of the one that makes it.
    struct Restore {
        sigset_t mask;
        ~Restore() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
    } restore{previous};
    return std::jthread(std::move(body));
}

StopSignalsHeld::StopSignalsHeld() {
    pthread_sigmask(SIG_BLOCK, &caught, &previous_);
    naming.lock();
}

StopSignalsHeld::~StopSignalsHeld() {
    naming.unlock();
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}
#endif
