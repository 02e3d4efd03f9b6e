// The command line every tool shares: GNU options read by getopt_long (`--seconds=2` and
// `--seconds 2`, options among the operands, `--` ends them), --help and --version, and usage
// errors as one line followed by "Try 'TOOL --help' for more." with exit status 2.
//
//     const std::vector<ToolOption> options = {{"seconds", 0, true}, {"json", 0, false}};
//     CommandLine line;
//     if (const int status = parse_command_line(argc, argv, {"xmrender", HELP, options}, &line); status >= 0)
//         return status;
//     if (const std::string* seconds = line.value("seconds")) ...
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct ToolOption {
    const char* name;  // the long name, without "--"
    char short_name;   // 0 for none
    bool takes_value;  // a single value: giving it twice is a usage error
};

struct ToolCommand {
    const char* name;                 // as the user types it
    const char* help;                 // the whole --help text
    std::vector<ToolOption> options;  // besides --help (-h) and --version
};

struct CommandLine {
    std::map<std::string, std::string> values;  // long name → value
    std::set<std::string> flags;                // long names of the options without a value
    std::vector<std::string> operands;

    const std::string* value(const std::string& name) const;
    bool flag(const std::string& name) const { return flags.count(name) != 0; }
};

// Reads argv into `line`; on Windows the process's own argv is read as UTF-8 from its wide
// command line. Returns -1 to go on; otherwise the exit status to end with: 0 after
// --help or --version (printed on standard output), 2 after a usage error (reported).
int parse_command_line(int argc, char** argv, const ToolCommand& command, CommandLine* line);

// Reports a usage error: "TOOL: MESSAGE" and the pointer to --help on standard error. Returns 2.
int usage_error(const char* tool, const std::string& message);

// A tool's main: returns `run`'s exit status or, when it runs out of memory, calls
// `before_report` (if any; to put the terminal back, say), reports "TOOL: out of memory" after
// what standard output holds and returns 1.
int run_tool(const char* tool, int argc, char** argv, int (*run)(int argc, char** argv),
             void (*before_report)() = nullptr);

// The bytes of the file at `path`, or of standard input for "-", up to 512 MiB (far beyond what the
// loader keeps of a module): nothing, and the reason in words, when they cannot be read or there
// are more.
std::optional<std::vector<uint8_t>> read_input(const std::string& path, std::string* reason);

// A whole number from `min` to `max` written in decimal digits only; nothing otherwise.
std::optional<int64_t> parse_whole_number(const std::string& text, int64_t min, int64_t max);
