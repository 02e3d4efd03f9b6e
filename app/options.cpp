#include "app/options.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

const char* const USAGE =
    "Usage: intro [OPTION]...\n"
    "Shows the intro full screen with its music until Escape is pressed or the window is\n"
    "closed: stars, a sine scroller and four logos in flight, over and over.\n"
    "\n"
    "  -w, --window   play in a 640x480 window that can be resized, not full screen\n"
    "  -m, --mute     play no sound and need no audio device; the music keeps its time\n"
    "  -v, --verbose  print start-up details on standard error, and at the end how many\n"
    "                 blocks of sound were played late\n"
    "  -h, --help     print this help and exit\n"
    "  -V, --version  print the version and exit\n"
    "\n"
    "For tests:\n"
    "  --errors-to-stderr  say why it cannot start on standard error, never in a message box\n"
    "                      (Windows shows one otherwise)\n"
    "  --hold-at=N[,N]...  after frame N stop running frames, the picture staying, and print\n"
    "                      'held at frame N' on standard output; Space goes on\n"
    "  --lose-surfaces-at=N[,N]...\n"
    "                      after frame N take the display's memory away, as another\n"
    "                      program taking the screen would, and print 'lost the surfaces\n"
    "                      after frame N' on standard output: the next frame is not\n"
    "                      shown, the one after it is the whole picture again\n"
    "  --trace             print 'frame N TICK_MS SOUND_BYTES' on standard output for every\n"
    "                      frame: the millisecond tick count after it and the bytes of sound\n"
    "                      the audio device had played by then; on Windows also 'mode\n"
    "                      before|during|after WIDTHxHEIGHTxBITS': the screen's mode before\n"
    "                      the start, once started and after the end\n"
    "\n"
    "It needs a display and an audio device (or --mute). Exit status: 0 when ended by Escape or by\n"
    "closing the window, 1 when it cannot start (a line on standard error, or on Windows a\n"
    "message box, says why), 2 for a bad command line.\n";

// The options, with the short letter each one also goes by.
const option LONG_OPTIONS[] = {
    {"window", no_argument, nullptr, 'w'},
    {"mute", no_argument, nullptr, 'm'},
    {"verbose", no_argument, nullptr, 'v'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"errors-to-stderr", no_argument, nullptr, 'E'},
    {"hold-at", required_argument, nullptr, 'H'},
    {"trace", no_argument, nullptr, 'T'},
    {"lose-surfaces-at", required_argument, nullptr, 'L'},
    {nullptr, 0, nullptr, 0},
};
// The letters of the options that have no short form.
const char* const LONG_ONLY = "EHTL";
// '+': options stop at the first argument that is not one, as POSIX asks.
const char* const SHORT_OPTIONS = "+wmvhV";

CommandLine usage_error(const char* problem, std::string_view given) {
    std::fprintf(stderr, "intro: %s '%.*s'\n", problem, static_cast<int>(given.size()), given.data());
    std::fputs("Try 'intro --help' for more.\n", stderr);
    return {false, EXIT_USAGE, {}};
}

// The long options whose names begin with `prefix` (getopt_long takes unambiguous prefixes).
int options_named(std::string_view prefix) {
    int count = 0;
    for (const option* known = LONG_OPTIONS; known->name; ++known)
        if (std::string_view(known->name).starts_with(prefix)) ++count;
    return count;
}

// The one line for an option that getopt_long refused. It names an unknown letter in `letter`;
// for a long option `letter` is 0 (unknown or ambiguous) or, when the option was given an
// argument it does not take, the option's own letter, and `given` is the argument it was in.
CommandLine bad_option(int letter, const char* given) {
    if (letter != 0 && !std::strchr(SHORT_OPTIONS + 1, letter) && !std::strchr(LONG_ONLY, letter)) {
        const char short_form[] = {'-', static_cast<char>(letter)};
        return usage_error("unknown option", {short_form, 2});
    }
    std::string_view text = given;
    std::string_view name = text.substr(0, text.find('='));
    if (letter != 0 && std::strchr(LONG_ONLY, letter) && text.find('=') == std::string_view::npos)
        return usage_error("an argument is needed by option", name);
    if (letter != 0) return usage_error("no argument is taken by option", name);
    if (options_named(name.substr(2)) > 1) return usage_error("ambiguous option", name);
    return usage_error("unknown option", name);
}

// Frame numbers from 1 on, separated by commas, into `frames` in ascending order; false for
// anything else.
bool read_frame_list(const char* text, std::vector<uint64_t>* frames) {
    std::vector<uint64_t> read;
    for (const char* at = text;; ++at) {
        if (*at < '0' || *at > '9') return false;
        char* end = nullptr;
        errno = 0;
        const unsigned long long frame = std::strtoull(at, &end, 10);
        if (errno != 0 || frame == 0) return false;
        read.push_back(frame);
        at = end;
        if (*at == '\0') break;
        if (*at != ',') return false;
    }
    std::sort(read.begin(), read.end());
    read.erase(std::unique(read.begin(), read.end()), read.end());
    *frames = std::move(read);
    return true;
}

}  // namespace

CommandLine parse_command_line(int argc, char** argv) {
    CommandLine command{true, 0, {}};
    opterr = 0;  // its messages are replaced by ours
    optind = 0;  // 0 starts a whole new scan, however often the command line is read
    for (;;) {
        int letter = getopt_long(argc, argv, SHORT_OPTIONS, LONG_OPTIONS, nullptr);
        switch (letter) {
            case -1:
                if (optind < argc) return usage_error("unexpected argument", argv[optind]);
                return command;
            case 'w': command.options.window = true; break;
            case 'm': command.options.mute = true; break;
            case 'v': command.options.verbose = true; break;
            case 'E': command.options.errors_to_stderr = true; break;
            case 'T': command.options.trace = true; break;
            case 'H':
                if (!read_frame_list(optarg, &command.options.hold_at))
                    return usage_error("not a list of frame numbers:", optarg);
                break;
            case 'L':
                if (!read_frame_list(optarg, &command.options.lose_surfaces_at))
                    return usage_error("not a list of frame numbers:", optarg);
                break;
            case 'h': std::fputs(USAGE, stdout); return {false, 0, {}};
            case 'V': std::printf("intro %s\n", INTRO_VERSION); return {false, 0, {}};
            default:
                // A long option is always passed over before getopt_long returns.
                return bad_option(optopt, argv[optind - 1]);
        }
    }
}
