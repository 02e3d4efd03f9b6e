// The intro's command line: GNU-style options, read with getopt_long.
#pragma once

#include "app/app.h"

// The exit code of a bad command line.
inline constexpr int EXIT_USAGE = 2;

// What the command line asks for: to run with `options`, or to end at once with `exit_code`.
struct CommandLine {
    bool run;
    int exit_code;
    RunOptions options;
};

// Reads argv. --help and --version print on standard output and end with 0; an unknown option,
// an option given an argument it does not take, or an argument where none is taken prints one
// line and "Try 'intro --help' for more." on standard error and ends with EXIT_USAGE.
CommandLine parse_command_line(int argc, char** argv);
