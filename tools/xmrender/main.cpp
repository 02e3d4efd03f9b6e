// xmrender: renders XM modules to WAV (or raw) files through reel's own replay engine and mixer,
// offline: the library's pull call on a fresh Sound system per module, from the first block mixed
// after the song starts. Several modules go to a folder, rendered by child processes in parallel
// (the Sound system is per process).
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "tools/cli/cli.h"
#include "tools/cli/progress_line.h"
#include "tools/stop_signal/stop_signal.h"
#include "tools/xmrender/output.h"
#include "tools/xmrender/render.h"

namespace {

constexpr char TOOL[] = "xmrender";
constexpr char HELP[] =
    "Usage: xmrender [OPTION]... INPUT OUTPUT\n"
    "  or:  xmrender [OPTION]... --output-dir=DIR INPUT...\n"
    "Render Extended Modules (XM) to 16-bit stereo WAV files with reel's replay engine and mixer,\n"
    "from the first block mixed after the song starts, with no silence before it.\n"
    "\n"
    "Options:\n"
    "      --seconds=S       render S seconds (decimal), rounded up to whole mixing blocks of 20 ms\n"
    "      --loops=N         without --seconds, play the song N times (default 1), then stop\n"
    "      --start=ORDER     start at order ORDER of the song's order table (default 0)\n"
    "      --rate=HZ         mix at HZ frames per second, 8000 to 96000 (default 44100)\n"
    "      --format=FORMAT   wav (default), or raw: headerless 16-bit little-endian stereo\n"
    "      --output-dir=DIR  render every INPUT to DIR/NAME.wav (or .raw), NAME its file name\n"
    "  -j, --jobs=N          with --output-dir, render N modules at a time (default: one per core)\n"
    "  -h, --help            display this help and exit\n"
    "      --version         output version information and exit\n"
    "\n"
    "Without --seconds the song plays until it ends: at the first row that plays again other than\n"
    "through a pattern loop, that is where it starts over or goes back to its loop point. With\n"
    "--loops N it goes on from there until it has come back N times. A play that has not ended\n"
    "within an hour is taken to go on for ever and stops there.\n"
    "\n"
    "INPUT may be a pipe or a FIFO, read whole (up to 512 MiB) before the render starts.\n"
    "OUTPUT may be '-' for standard output. A regular file appears only when it is complete and\n"
    "keeps the permissions of the file it replaces; nothing is left behind after an error or an\n"
    "interruption. A character device or a FIFO is written as a stream; a WAV header there has\n"
    "the sizes when --seconds gives them in advance, otherwise the largest (0xFFFFFFFF). The\n"
    "input file itself is never written. A length that a WAV file cannot hold (about 6.7 hours at\n"
    "44100 Hz) is refused. While it renders, a progress line is shown if standard error is a\n"
    "terminal.\n"
    "\n"
    "Exit status: 0 when every module was written, 1 when one could not be loaded or written,\n"
    "2 for bad usage. A signal that would end it (SIGINT, SIGTERM, SIGHUP, SIGPIPE and the like)\n"
    "ends it at once, even while it waits to open a FIFO or to write to a pipe, by that signal,\n"
    "and removes what it had not completed first.\n";

constexpr int64_t PROGRESS_INTERVAL_BLOCKS = 25;  // about half a second of sound
constexpr int64_t MAX_JOBS = 256;

struct Job {
    std::string input;
    std::string output;
};

struct Settings {
    RenderSettings render;
    OutputFormat format = OutputFormat::wav;
};

// The length in frames when it is known in advance (--seconds).
std::optional<uint64_t> frames_known(const RenderSettings& settings) {
    if (settings.until_song_end) return std::nullopt;
    return uint64_t(settings.blocks) * uint64_t(snd_block_frames(settings.rate));
}

std::string render_progress(int64_t blocks, const RenderSettings& settings) {
    const int32_t block = snd_block_frames(settings.rate);
    char text[96];
    const double seconds = double(blocks) * block / settings.rate;
    if (settings.until_song_end) {
        std::snprintf(text, sizeof text, "%.1f s", seconds);
    } else {
        std::snprintf(text, sizeof text, "%.1f s of %.1f s (%d%%)", seconds,
                      double(settings.blocks) * block / settings.rate, int(100 * blocks / settings.blocks));
    }
    return text;
}

// Renders one module; 0 when written, 1 when not (reported).
int render_module(const Job& job, const Settings& settings, bool progress_shown) {
    SongLoadReport report;
    Song* song = song_load_from_file(job.input.c_str(), &report);
    if (!song) {
        std::fprintf(stderr, "%s: %s: %s\n", TOOL, job.input.c_str(), report.reason);
        return 1;
    }
    if (report.warning[0] != '\0')
        std::fprintf(stderr, "%s: %s: warning: %s\n", TOOL, job.input.c_str(), report.warning);
    if (const std::string error = start_order_error(song, settings.render.start_order); !error.empty()) {
        std::fprintf(stderr, "%s: %s: %s\n", TOOL, job.input.c_str(), error.c_str());
        song_free(song);
        return 1;
    }

    RenderOutput output;
    if (!output.open(job.output, job.input, {settings.format, settings.render.rate}, frames_known(settings.render))) {
        std::fprintf(stderr, "%s: %s\n", TOOL, output.error().c_str());
        song_free(song);
        return 1;
    }
    ProgressLine progress(TOOL, progress_shown);
    const RenderResult result = render_song(
        song, settings.render,
        [&](const int16_t* samples, int32_t frames) { return output.write(samples, uint64_t(frames)); },
        [&](int64_t blocks) {
            if (blocks % PROGRESS_INTERVAL_BLOCKS == 0) progress.show(render_progress(blocks, settings.render));
        });
    progress.clear();
    song_free(song);

    if (result == RenderResult::not_started || result == RenderResult::watch_failed) {
        output.abandon();
        std::fprintf(stderr, "%s: %s: %s\n", TOOL, job.input.c_str(),
                     result == RenderResult::not_started ? "cannot start the song" : "out of memory");
        return 1;
    }
    if (result == RenderResult::write_failed || !output.finish()) {
        std::fprintf(stderr, "%s: %s\n", TOOL, output.error().c_str());
        return 1;
    }
    return 0;
}

// render_module, in which a stop signal ends the process at once, its temporary file removed:
// opening a FIFO or writing to a pipe may wait for ever. Out of memory, it reports the module as
// not written (the output abandoned as it unwinds).
int render_one(const Job& job, const Settings& settings, bool progress_shown) {
    end_at_stop_signal();
    try {
        return render_module(job, settings, progress_shown);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: %s: out of memory\n", TOOL, job.input.c_str());
        return 1;
    }
}

int available_cores() {
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof cores, &cores) == 0) return std::max(1, CPU_COUNT(&cores));
    return int(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
}

void sleep_briefly() {
    const timespec pause{0, 1000 * 1000};  // a child's end is seen within a millisecond
    nanosleep(&pause, nullptr);
}

struct Child {
    size_t job;
    int messages;  // the read end of the child's standard error
};

// What a child that has ended wrote on standard error: a line or two, well within a pipe.
std::string drain(int descriptor) {
    std::string text;
    char chunk[4096];
    for (ssize_t got; (got = read(descriptor, chunk, sizeof chunk)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        text.append(chunk, size_t(got));
    }
    close(descriptor);
    return text;
}

// Renders every job in a child process of its own, at most `jobs` at a time; true when all
// succeeded. The children's messages come through here, so that they do not cut into the
// progress line. A stop signal is passed on to the children, and then ends this process too.
bool render_all(const std::vector<Job>& queue, const Settings& settings, int jobs) {
    std::map<pid_t, Child> running;
    size_t next = 0, done = 0;
    bool all_written = true;
    ProgressLine progress(TOOL);
    const auto show = [&] {
        progress.show(std::to_string(done) + " of " + std::to_string(queue.size()) + " modules rendered");
    };
    show();
    while (done < queue.size()) {
        while (stop_signal() == 0 && next < queue.size() && int(running.size()) < jobs) {
            int messages[2];
            const pid_t child = pipe(messages) == 0 ? fork() : -1;
            if (child == 0) {
                dup2(messages[1], STDERR_FILENO);
                close(messages[0]);
                close(messages[1]);
                const int status = render_one(queue[next], settings, false);
                std::fflush(stderr);
                _exit(status);
            }
            if (child < 0) {
                progress.clear();
                std::fprintf(stderr, "%s: cannot start a process: %s\n", TOOL, std::strerror(errno));
                all_written = false;
                done += queue.size() - next;
                next = queue.size();
                break;
            }
            close(messages[1]);
            running[child] = {next++, messages[0]};
        }
        if (running.empty()) break;
        int status = 0;
        const pid_t ended = waitpid(-1, &status, WNOHANG);
        if (ended <= 0) {
            if (stop_signal() != 0) {
                for (const auto& entry : running) kill(entry.first, stop_signal());
                while (!running.empty()) {
                    const pid_t child = waitpid(-1, &status, 0);
                    if (child > 0) running.erase(child);
                    if (child < 0 && errno != EINTR) break;
                }
                progress.clear();
                die_of_stop_signal();
            }
            sleep_briefly();
            continue;
        }
        const auto found = running.find(ended);
        if (found == running.end()) continue;
        std::string text = drain(found->second.messages);
        if (WIFSIGNALED(status)) {
            text += std::string(TOOL) + ": " + queue[found->second.job].input + ": ended by signal " +
                    std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")\n";
        }
        running.erase(found);
        ++done;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) all_written = false;
        progress.clear();
        std::fputs(text.c_str(), stderr);
        show();
    }
    progress.clear();
    if (stop_signal() != 0) die_of_stop_signal();
    return all_written;
}

std::string output_name(const std::string& input, OutputFormat format) {
    return std::filesystem::path(input).stem().string() + (format == OutputFormat::raw ? ".raw" : ".wav");
}

int run(int argc, char** argv) {
    CommandLine line;
    const ToolCommand command{TOOL,
                              HELP,
                              {{"seconds", 0, true},
                               {"loops", 0, true},
                               {"start", 0, true},
                               {"rate", 0, true},
                               {"format", 0, true},
                               {"output-dir", 0, true},
                               {"jobs", 'j', true}}};
    if (const int status = parse_command_line(argc, argv, command, &line); status >= 0) return status;

    Settings settings;
    if (const std::string error = read_rate_option(line, &settings.render); !error.empty())
        return usage_error(TOOL, error);
    if (const std::string* format = line.value("format")) {
        if (*format == "raw")
            settings.format = OutputFormat::raw;
        else if (*format != "wav")
            return usage_error(TOOL, "--format " + *format + ": not wav or raw");
    }
    if (const std::string error = read_start_options(line, &settings.render); !error.empty())
        return usage_error(TOOL, error);
    const bool wav = settings.format == OutputFormat::wav;
    const int64_t max_blocks = wav ? max_wav_blocks(settings.render.rate) : INT64_MAX / snd_block_frames(SND_MAX_RATE);
    if (const std::string* seconds = line.value("seconds")) {
        std::string reason;
        const std::optional<int64_t> blocks = blocks_for_seconds(
            *seconds, settings.render.rate, max_blocks, wav ? "longer than a WAV file can hold" : "too long", &reason);
        if (!blocks) return usage_error(TOOL, "--seconds " + *seconds + ": " + reason);
        settings.render.blocks = *blocks;
    } else {
        // One block more than the format holds: a song that long fails with the reason.
        settings.render.blocks = wav ? max_blocks + 1 : max_blocks;
        settings.render.until_song_end = true;
    }

    const std::string* folder = line.value("output-dir");
    int jobs = available_cores();
    if (const std::string* count = line.value("jobs")) {
        if (!folder) return usage_error(TOOL, "--jobs needs --output-dir");
        const std::optional<int64_t> n = parse_whole_number(*count, 1, MAX_JOBS);
        if (!n) return usage_error(TOOL, "--jobs " + *count + ": not a whole number from 1 to 256");
        jobs = int(*n);
    }
    for (const std::string& operand : line.operands) {
        if (operand.empty()) return usage_error(TOOL, "an empty file name");
    }
    if (folder && folder->empty()) return usage_error(TOOL, "--output-dir: an empty folder name");

    if (!folder) {
        if (line.operands.size() < 2)
            return usage_error(TOOL, line.operands.empty() ? "no input file given" : "no output file given");
        if (line.operands.size() > 2)
            return usage_error(TOOL, "more than two files given (several inputs need --output-dir)");
        catch_stop_signals();
        return render_one({line.operands[0], line.operands[1]}, settings, true);
    }

    if (line.operands.empty()) return usage_error(TOOL, "no input file given");
    std::vector<Job> queue;
    std::map<std::string, std::string> taken;  // output → input
    for (const std::string& input : line.operands) {
        const std::string output = (std::filesystem::path(*folder) / output_name(input, settings.format)).string();
        const auto [earlier, fresh] = taken.emplace(output, input);
        if (!fresh) return usage_error(TOOL, earlier->second + " and " + input + " would both be written to " + output);
        queue.push_back({input, output});
    }
    std::error_code error;
    std::filesystem::create_directories(*folder, error);
    if (error || !std::filesystem::is_directory(*folder)) {
        std::fprintf(stderr, "%s: %s: %s\n", TOOL, folder->c_str(), error ? error.message().c_str() : "not a folder");
        return 1;
    }
    catch_stop_signals();
    return render_all(queue, settings, jobs) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) { return run_tool(TOOL, argc, argv, run); }
