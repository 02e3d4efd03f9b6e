// The signals that would end a tool that writes files (SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGALRM,
// SIGUSR1 and every other whose default action ends the process, save the faults such as SIGSEGV,
// and save those other than SIGINT and SIGTERM that were ignored when the tool started, as SIGHUP
// under nohup): the signal is noted instead of ending the process, the tool removes what it had
// not completed, and then ends the way the signal would have, so that callers see what stopped it.
//
// Either the tool checks between steps:
//
//     catch_stop_signals();
//     while (work_left() && stop_signal() == 0) do_step();
//     if (stop_signal() != 0) { clean_up(); die_of_stop_signal(); }
//
// or, for work that may wait in a system call for ever (opening a FIFO without a reader, writing
// to a pipe nobody reads), the handler itself removes the temporary files and ends the process:
//
//     catch_stop_signals();
//     end_at_stop_signal();
//     { const StopSignalsHeld held; create(temporary); remove_at_stop_signal(temporary); }
//
// Threads that do such work while another one waits for them are started without the stop
// signals (thread_without_stop_signals), so that the waiting thread alone takes them, and name
// their temporary files all the same; the waiting thread checks stop_signal() and calls
// die_of_stop_signal(), which removes them all.
//
// On Windows the console's events stand for the signals: Ctrl+C for SIGINT, Ctrl+Break for
// SIGBREAK, and the console's closing, a logoff or a shutdown for SIGTERM (those end the process
// at once, as Windows ends it when its handler returns). Windows runs the handler on a thread of
// its own, so no thread takes them in another's place; a process they end exits with
// STATUS_CONTROL_C_EXIT, as one that does not catch Ctrl+C.
#pragma once

#include <signal.h>

#include <functional>
#include <string>
#include <thread>

// Installs the handlers. System calls that a signal interrupts fail with EINTR, not restarted.
void catch_stop_signals();
// The signal that arrived, 0 while none has.
int stop_signal();
// Ends the process by the signal that arrived (with its default action), after removing the files
// named to remove_at_stop_signal. Waits for any thread between the steps a StopSignalsHeld keeps
// together, so that no file is left half named.
[[noreturn]] void die_of_stop_signal();

// From now on a stop signal ends the process at once, from its handler, after removing the files
// named to remove_at_stop_signal; one that has already arrived ends it now.
void end_at_stop_signal();
// The file that a stop signal removes before the process ends (a temporary file not yet
// complete), one for the calling thread; empty for none (a thread names none when it ends). At
// most MAX_REMOVING_THREADS threads name one at a time.
void remove_at_stop_signal(const std::string& path);
constexpr int MAX_REMOVING_THREADS = 512;

// Runs `body` on a new thread that holds the stop signals back for its whole life; the thread is
// asked to stop (its stop token) and joined when the handle is destroyed. Throws as std::jthread
// does when the thread cannot start.
std::jthread thread_without_stop_signals(std::function<void(std::stop_token)> body);

// Holds the stop signals back from the calling thread while it lives (they arrive when it ends),
// and die_of_stop_signal back on other threads: for steps that must not be cut apart, such as
// creating a temporary file and naming it to remove_at_stop_signal.
class StopSignalsHeld {
public:
    StopSignalsHeld();
    ~StopSignalsHeld();
    StopSignalsHeld(const StopSignalsHeld&) = delete;
    StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

private:
#ifndef _WIN32
    sigset_t previous_;
#endif
};
