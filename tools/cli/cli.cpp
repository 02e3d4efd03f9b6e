/*
 * Implements the shared command line: each ToolOption becomes a getopt_long entry keyed by its
 * short letter or, lacking one, by a code from 256 up, and each code getopt_long returns is
 * matched back to its option to fill CommandLine's values, flags and operands. Error codes become
 * GNU-style usage messages naming the option by its long name. Beside parsing, run_tool turns an
 * out-of-memory throw into a report, read_input loads a file or standard input up to a limit, and
 * parse_whole_number reads bounded decimal numbers.
 */
#include "tools/cli/cli.h"

#include <fcntl.h>
#include <getopt.h>
#include <reel/version.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "tools/cli/utf8_path.h"

#ifdef _WIN32
#include <io.h>
#endif

namespace {

constexpr int FIRST_LONG_ONLY_CODE = 256;
constexpr int HELP_CODE = 'h';
constexpr int VERSION_CODE = FIRST_LONG_ONLY_CODE - 1;
constexpr size_t MAX_INPUT_BYTES = size_t(512) << 20;

int option_code(const ToolOption& option, size_t index) {
    // With {"seconds", 0, true} at index 0 and {"json", 'j', false} at index 1, the codes are 256
    // and 'j'.
    return option.short_name != 0 ? option.short_name : FIRST_LONG_ONLY_CODE + int(index);
}

std::string option_shown(const ToolCommand& command, int code) {
    for (size_t k = 0; k < command.options.size(); ++k) {
        if (option_code(command.options[k], k) == code) return std::string("--") + command.options[k].name;
    }
    if (code == VERSION_CODE) return "--version";
    if (code == HELP_CODE) return "--help";
    // A code no option has, such as an unknown letter x, is shown as "-x".
    return std::string("-") + char(code);
}

// The option that `argument` ("--NAME" or "--NAME=VALUE") names by a prefix of more than one.
bool ambiguous(const ToolCommand& command, const char* argument) {
    if (std::strncmp(argument, "--", 2) != 0) return false;
    // For "--sep=," the name is "sep", the part before any '='.
    const std::string name = std::string(argument + 2).substr(0, std::strcspn(argument + 2, "="));
    int matches = 0;
    for (const ToolOption& option : command.options) {
        if (option.name == name) return false;
        // An exact name is never ambiguous; otherwise, with options seconds and separator, "--se"
        // matches both and counts 2.
        matches += std::strncmp(option.name, name.c_str(), name.size()) == 0;
    }
    return matches > 1;
}

}  // namespace

const std::string* CommandLine::value(const std::string& name) const {
    const auto found = values.find(name);
    return found == values.end() ? nullptr : &found->second;
}

int run_tool(const char* tool, int argc, char** argv, int (*run)(int argc, char** argv), void (*before_report)()) {
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        // Flushing first puts the report after the output already written when both streams lead
        // to one place.
        std::fflush(stdout);
        if (before_report) before_report();
        std::fprintf(stderr, "%s: out of memory\n", tool);
        return 1;
    }
}

int usage_error(const char* tool, const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more.\n", tool, message.c_str(), tool);
    return 2;
}

int parse_command_line(int argc, char** argv, const ToolCommand& command, CommandLine* line) {
#ifdef _WIN32
    // The process's own argv (main gets a copy) is in the ANSI code page, which cannot name
    // every file: its wide command line instead, as UTF-8.
    std::vector<std::string> arguments;
    std::vector<char*> pointers;
    // Only the process's own argv is replaced, checked by comparing it string by string with
    // __argv; an array built by the caller is parsed as given. The UTF-8 strings live in
    // `arguments` only for this call, and what `line` keeps is copied into std::string.
    if (argc == __argc &&
        std::equal(argv, argv + argc, __argv, [](const char* a, const char* b) { return std::strcmp(a, b) == 0; })) {
        arguments = utf8_arguments();
        for (std::string& argument : arguments) pointers.push_back(argument.data());
        pointers.push_back(nullptr);
        argc = int(arguments.size());
        argv = pointers.data();
    }
#endif
    std::vector<option> long_options;
    std::string short_options = ":h";  // ':' first: a missing value is told apart from an unknown option
    for (size_t k = 0; k < command.options.size(); ++k) {
        const ToolOption& tool_option = command.options[k];
        const int code = option_code(tool_option, k);
        long_options.push_back(
            {tool_option.name, tool_option.takes_value ? required_argument : no_argument, nullptr, code});
        if (tool_option.short_name != 0) {
            short_options += tool_option.short_name;
            if (tool_option.takes_value) short_options += ':';
        }
    }
    long_options.push_back({"help", no_argument, nullptr, HELP_CODE});
    long_options.push_back({"version", no_argument, nullptr, VERSION_CODE});
    long_options.push_back({nullptr, 0, nullptr, 0});

    opterr = 0;
    optind = 0;  // a fresh scan
    for (int code; (code = getopt_long(argc, argv, short_options.c_str(), long_options.data(), nullptr)) != -1;) {
        if (code == HELP_CODE) {
            std::fputs(command.help, stdout);
            return 0;
        }
        if (code == VERSION_CODE) {
            std::printf("%s %s\n", command.name, REEL_VERSION_STRING);
            return 0;
        }
        if (code == ':')
            return usage_error(command.name, "option '" + option_shown(command, optopt) + "' needs a value");
        if (code == '?') {
            const char* argument = argv[optind - 1];
            // optopt 0 marks an unknown long option, and argv[optind - 1] is the argument as
            // typed.
            if (optopt == 0) {
                return usage_error(command.name,
                                   std::string(ambiguous(command, argument) ? "ambiguous" : "unrecognized") +
                                       " option '" + argument + "'");
            }
            const std::string shown = option_shown(command, optopt);
            // A known option shows as "--name", longer than two characters, so a value was given
            // to an option without one; an unknown letter shows as "-x", exactly two.
            if (shown.size() > 2) return usage_error(command.name, "option '" + shown + "' takes no value");
            return usage_error(command.name, "invalid option '" + shown + "'");
        }
        for (size_t k = 0; k < command.options.size(); ++k) {
            const ToolOption& tool_option = command.options[k];
            if (option_code(tool_option, k) != code) continue;
            if (!tool_option.takes_value) {
                line->flags.insert(tool_option.name);
            } else if (!line->values.emplace(tool_option.name, optarg).second) {
                return usage_error(command.name,
                                   std::string("option '--") + tool_option.name + "' given more than once");
            }
        }
    }
    // GNU getopt_long moves operands behind the options, so everything from optind on is an
    // operand, in order.
    for (int k = optind; k < argc; ++k) line->operands.push_back(argv[k]);
    return -1;
}

std::optional<int64_t> parse_whole_number(const std::string& text, int64_t min, int64_t max) {
    // At most 18 digits keeps the value below 10^18, within int64_t, so stoll cannot throw; with
    // no sign allowed, a negative number is never accepted.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int64_t value = std::stoll(text);
    if (value < min || value > max) return std::nullopt;
    return value;
}

std::optional<std::vector<uint8_t>> read_input(const std::string& path, std::string* reason) {
#ifdef _WIN32
    // Standard input is switched to binary so the C runtime passes its bytes untranslated.
    if (path == "-") _setmode(STDIN_FILENO, _O_BINARY);
    const int descriptor =
        path == "-" ? STDIN_FILENO : _wopen(wide_from_utf8(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
#else
    const int descriptor = path == "-" ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
#endif
    if (descriptor < 0) {
        *reason = std::string("cannot open: ") + std::strerror(errno);
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    std::optional<std::vector<uint8_t>> result;
    for (;;) {
        const ssize_t got = read(descriptor, chunk, sizeof chunk);
        // A read interrupted by a signal is retried rather than reported.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            *reason = std::string("read error: ") + std::strerror(errno);
            break;
        }
        if (got == 0) {
            // Only end of input sets `result`; a read error or oversized input breaks out with it
            // empty and `reason` filled.
            result = std::move(bytes);
            break;
        }
        // Checked before appending, so an input of exactly 512 MiB is accepted and one byte more
        // is refused.
        if (bytes.size() + size_t(got) > MAX_INPUT_BYTES) {
            *reason = "more than 512 MiB: too large for a module";
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    // Standard input is left open for the rest of the program.
    if (descriptor != STDIN_FILENO) close(descriptor);
    return result;
}
