// SIGINT and SIGTERM for the tools that write files: the signal is noted instead of ending the
// process, the tool finishes its current step, removes what it had not completed, and then ends
// the way the signal would have, so that callers see what stopped it.
//
//     catch_stop_signals();
//     while (work_left() && stop_signal() == 0) do_step();
//     if (stop_signal() != 0) { clean_up(); die_of_stop_signal(); }
#pragma once

// Installs the handlers; system calls that a signal interrupts are restarted.
void catch_stop_signals();
// The signal that arrived, 0 while none has.
int stop_signal();
// Ends the process by the signal that arrived (with its default action).
[[noreturn]] void die_of_stop_signal();
