#include "tools/stop_signal/stop_signal.h"

#include <signal.h>

#include <csignal>
#include <cstdlib>

namespace {

volatile std::sig_atomic_t received = 0;

void note_stop_signal(int signal_number) { received = signal_number; }

}  // namespace

void catch_stop_signals() {
    struct sigaction action {};
    action.sa_handler = note_stop_signal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int stop_signal() { return received; }

void die_of_stop_signal() {
    const int signal_number = received;
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
    std::_Exit(128 + signal_number);
}
