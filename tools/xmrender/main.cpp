// xmrender: renders XM modules to WAV (or raw) files, 16-bit or float through reel's own replay engine and mixer,
// offline: the library's pull call on a player of its own per module, from the first block mixed
// after the song starts. Several modules go to a folder, rendered on threads of this process in
// parallel, each with its own player.
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sched.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tools/cli/cli.h"
#include "tools/cli/progress_line.h"
#include "tools/cli/utf8_path.h"
#include "tools/stop_signal/stop_signal.h"
#include "tools/xmrender/output.h"
#include "tools/xmrender/render.h"

namespace {

constexpr char TOOL[] = "xmrender";
constexpr char HELP[] =
    "Usage: xmrender [OPTION]... INPUT OUTPUT\n"
    "  or:  xmrender [OPTION]... --output-dir=DIR INPUT...\n"
    "Render Extended Modules (XM) to WAV files (16-bit stereo unless told otherwise) with reel's\n"
    "replay engine and mixer, from the first block mixed after the song starts, with no silence\n"
    "before it.\n"
    "\n"
    "Options:\n"
    "      --seconds=S       render S seconds (decimal), rounded up to whole mixing blocks of 20 ms\n"
    "      --loops=N         without --seconds, play the song N times (default 1), then stop\n"
    "      --start=ORDER     start at order ORDER of the song's order table (default 0)\n"
    "      --start-time=T    start T seconds (decimal) into the song, at the block boundary there\n"
    "      --rate=HZ         mix at HZ frames per second, 8000 to 96000 (default 44100)\n"
    "      --format=FORMAT   wav (default, 16-bit), f32 (32-bit float WAV), raw or raw-f32 (no header)\n"
    "      --mono            16-bit mono frames, (left + right) / 2 of the stereo mix\n"
    "      --gain=DB         master gain in decibels (decimal), -100 to 24 (default 0)\n"
    "      --separation=P    stereo separation in percent, 0 (mono) to 100 (as mixed, the default)\n"
    "      --mute=LIST       leave out pattern channels LIST: numbers from 1, such as 1,3\n"
    "      --solo=LIST       hear only the channels LIST (but those --mute names)\n"
    "      --output-dir=DIR  render every INPUT to DIR/NAME.wav (or .raw), NAME its file name\n"
    "  -j, --jobs=N          with --output-dir, render N modules at a time (default: one per core)\n"
    "  -h, --help            display this help and exit\n"
    "      --version         output version information and exit\n"
    "\n"
    "Without --seconds the song plays until it ends: at the first row that plays again other than\n"
    "through a pattern loop, that is where it starts over or goes back to its loop point. With\n"
    "--loops N it goes on from there until it has come back N times. The render stops exactly\n"
    "where the tick of that row begins. A play that has not ended within an hour is taken to go\n"
    "on for ever and stops there.\n"
    "\n"
    "--start-time T plays the song from its start without a sound up to the first 20 ms mixing\n"
    "block boundary at or after T (counted from the song's start at the rate of --rate), and\n"
    "renders from there exactly what a whole render has from there on; T may be 0 and is at most\n"
    "a day. With --seconds S, S seconds are rendered from there, past the song's end if need be;\n"
    "without it, a T at or beyond the song's end gives an empty render (a WAV file of no frames).\n"
    "--start and --start-time cannot be given together.\n"
    "\n"
    "raw and raw-f32 are the frames of wav and f32 without a header, little-endian. f32 frames are\n"
    "the mix after the gain and the separation, full scale 1.0 and not clipped: rounding each value\n"
    "times 32768 to the nearest whole number (ties to even) and clipping it to -32768..32767 gives\n"
    "the wav frames. --mono averages the float mix's left and right before that step, and takes\n"
    "wav or raw, not the float formats (its frames are 16-bit). A muted channel plays on without\n"
    "being heard, so the render has what it would have with that channel's notes left out. A\n"
    "channel that --mute or --solo names must be one of the song's (an error for that module\n"
    "otherwise, as for --start).\n"
    "\n"
    "INPUT may be a pipe or a FIFO, read whole (up to 512 MiB) before the render starts.\n"
    "OUTPUT may be '-' for standard output. A regular file appears only when it is complete and\n"
    "keeps the permissions of the file it replaces; nothing is left behind after an error or an\n"
    "interruption. A character device or a FIFO is written as a stream; a WAV header there has\n"
    "the sizes when --seconds gives them in advance, otherwise the largest (0xFFFFFFFF). The\n"
    "input file itself is never written. A length that a WAV file cannot hold (about 6.7 hours of\n"
    "16-bit stereo at 44100 Hz) is refused. While it renders, a progress line is shown if standard error is a\n"
    "terminal.\n"
    "\n"
    "Exit status: 0 when every module was written, 1 when one could not be loaded or written,\n"
    "2 for bad usage. A signal that would end it (SIGINT, SIGTERM, SIGHUP, SIGPIPE and the like)\n"
    "ends it at once, even while it waits to open a FIFO or to write to a pipe, by that signal,\n"
    "and removes what it had not completed first.\n";

constexpr int64_t PROGRESS_INTERVAL_BLOCKS = 25;  // about half a second of sound
constexpr int64_t MAX_JOBS = 256;
constexpr int64_t MAX_START_SECONDS = 24 * 3600;  // a seek takes about a millisecond per minute

struct Job {
    std::string input;
    std::string output;
};

struct Settings {
    RenderSettings render;  // its `format` says what each frame holds
    OutputFormat format = OutputFormat::wav;
};

// The length in frames when it is known in advance (--seconds).
std::optional<uint64_t> frames_known(const RenderSettings& settings) {
    if (settings.until_song_end) return std::nullopt;
    return uint64_t(settings.blocks) * uint64_t(reel_block_frames(settings.rate));
}

std::string render_progress(int64_t blocks, const RenderSettings& settings) {
    const int32_t block = reel_block_frames(settings.rate);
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

// Takes one line for standard error, without its newline.
using Report = std::function<void(const std::string& line)>;

// Renders one module; 0 when written, 1 when not (reported).
int render_module(const Job& job, const Settings& settings, bool progress_shown, const Report& report) {
    const std::string tool_input = std::string(TOOL) + ": " + job.input + ": ";
    reel_load_report load;
    const std::unique_ptr<reel_song, decltype(&reel_song_free)> song(reel_song_load_from_file(job.input.c_str(), &load),
                                                                     reel_song_free);
    if (!song) {
        report(tool_input + load.reason);
        return 1;
    }
    if (load.warning[0] != '\0') report(tool_input + "warning: " + load.warning);
    for (const std::string& error : {start_order_error(song.get(), settings.render.start_order),
                                     channel_error(song.get(), settings.render.listener)}) {
        if (!error.empty()) {
            report(tool_input + error);
            return 1;
        }
    }

    RenderOutput output;
    if (!output.open(job.output, job.input, {settings.format, settings.render.rate, settings.render.format},
                     frames_known(settings.render))) {
        report(std::string(TOOL) + ": " + output.error());
        return 1;
    }
    ProgressLine progress(TOOL, progress_shown);
    const RenderResult result = render_song(
        song.get(), settings.render,
        [&](const void* frames, int32_t count) { return output.write(frames, uint64_t(count)); },
        [&](int64_t blocks) {
            if (blocks % PROGRESS_INTERVAL_BLOCKS == 0) progress.show(render_progress(blocks, settings.render));
        });
    progress.clear();

    if (result == RenderResult::not_started || result == RenderResult::watch_failed) {
        output.abandon();
        report(tool_input + (result == RenderResult::not_started ? "cannot start the song" : "out of memory"));
        return 1;
    }
    if (result == RenderResult::write_failed || !output.finish()) {
        report(std::string(TOOL) + ": " + output.error());
        return 1;
    }
    return 0;
}

// The line that says a module could not be rendered for want of memory; written without
// allocating.
void report_out_of_memory(const Job& job) { std::fprintf(stderr, "%s: %s: out of memory\n", TOOL, job.input.c_str()); }

// One module alone: its messages go straight to standard error, and a stop signal ends the
// process at once, its temporary file removed: opening a FIFO or writing to a pipe may wait for
// ever. Out of memory, it reports the module as not written (the output abandoned as it unwinds).
int render_one(const Job& job, const Settings& settings) {
    end_at_stop_signal();
    try {
        return render_module(job, settings, true,
                             [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    } catch (const std::bad_alloc&) {
        report_out_of_memory(job);
        return 1;
    }
}

int available_cores() {
#ifdef _WIN32
    DWORD_PTR process_cores = 0;
    DWORD_PTR system_cores = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process_cores, &system_cores))
        return std::max(1, std::popcount(uint64_t(process_cores)));
    return int(std::max(1u, std::thread::hardware_concurrency()));
#else
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof cores, &cores) == 0) return std::max(1, CPU_COUNT(&cores));
    return int(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
#endif
}

// What a module of the batch left to report once rendered.
struct JobResult {
    bool written = false;
    bool out_of_memory = false;  // reported after `messages`
    std::string messages;        // lines for standard error
};

// The batch's shared state: the next module to take, and the modules rendered in the order they
// were done. Made whole up front, so that a worker hands its result over without allocating.
class Batch {
public:
    Batch(const std::vector<Job>& queue, const Settings& settings)
        : queue_(queue), settings_(settings), results_(queue.size()), done_order_(queue.size()) {}

    // A worker's life: takes modules and renders them until none is left or it is asked to stop.
    void work(const std::stop_token& stop) {
        for (size_t job; !stop.stop_requested() && (job = next_++) < queue_.size();) {
            JobResult& result = results_[job];
            try {
                const Report collect = [&](const std::string& line) { result.messages += line + '\n'; };
                result.written = render_module(queue_[job], settings_, false, collect) == 0;
            } catch (const std::bad_alloc&) {
                result.out_of_memory = true;
            }
            {
                const std::lock_guard lock(lock_);
                done_order_[done_++] = job;
            }
            module_done_.notify_one();
        }
    }

    // Waits up to `wait` for a module to be done after the first `seen`; the count done.
    size_t wait_for_done(size_t seen, std::chrono::milliseconds wait) {
        std::unique_lock lock(lock_);
        // A stop signal interrupts the wait, and the predicate sees it then.
        module_done_.wait_for(lock, wait, [&] { return done_ > seen || stop_signal() != 0; });
        return done_;
    }

    // The index-th module done (index below wait_for_done's count), and what it left.
    size_t done_job(size_t index) {
        const std::lock_guard lock(lock_);
        return done_order_[index];
    }
    const JobResult& result(size_t job) const { return results_[job]; }

private:
    const std::vector<Job>& queue_;
    const Settings& settings_;
    std::atomic<size_t> next_{0};
    std::vector<JobResult> results_;  // by job; each written by its worker before it counts as done
    std::mutex lock_;
    std::condition_variable module_done_;
    std::vector<size_t> done_order_;
    size_t done_ = 0;
};

// Renders every job on `jobs` threads of its own, each module with a player of its own; true
// when all succeeded. The messages come through this thread, a module's at once, so that they do
// not cut into each other or the progress line. The threads never take a stop signal: this
// one does, and ends the process by it, their temporary files removed.
bool render_all(const std::vector<Job>& queue, const Settings& settings, int jobs) {
    Batch batch(queue, settings);
    // Whatever ends this function (running out of memory, say), the workers stop after the
    // module each one renders and are joined, before `batch` goes.
    std::vector<std::jthread> workers;
    const size_t wanted = std::min(size_t(jobs), queue.size());
    workers.reserve(wanted);
    ProgressLine progress(TOOL);
    try {
        while (workers.size() < wanted)
            workers.push_back(thread_without_stop_signals([&](const std::stop_token& stop) { batch.work(stop); }));
    } catch (const std::exception& error) {
        // Fewer threads only take longer; none at all renders nothing.
        if (workers.empty()) {
            std::fprintf(stderr, "%s: cannot start a thread: %s\n", TOOL, error.what());
            return false;
        }
    }

    bool all_written = true;
    const auto show = [&](size_t done) {
        progress.show(std::to_string(done) + " of " + std::to_string(queue.size()) + " modules rendered");
    };
    show(0);
    for (size_t seen = 0; seen < queue.size();) {
        // The wait is cut short by a module done or a stop signal; the timeout only guards
        // against a signal that came just before the wait began.
        const size_t done = batch.wait_for_done(seen, std::chrono::milliseconds(10));
        if (stop_signal() != 0) {
            progress.clear();
            die_of_stop_signal();
        }
        for (; seen < done; ++seen) {
            const size_t job = batch.done_job(seen);
            const JobResult& result = batch.result(job);
            progress.clear();
            std::fputs(result.messages.c_str(), stderr);
            if (result.out_of_memory) report_out_of_memory(queue[job]);
            if (!result.written) all_written = false;
            show(seen + 1);
        }
    }
    workers.clear();
    progress.clear();
    if (stop_signal() != 0) die_of_stop_signal();
    return all_written;
}

// --format and --mono.
std::string read_format_options(const CommandLine& line, Settings* settings) {
    if (const std::string* format = line.value("format")) {
        struct Choice {
            const char* name;
            OutputFormat container;
            reel_format frames;
        };
        const Choice choices[] = {{"wav", OutputFormat::wav, REEL_FORMAT_S16_STEREO},
                                  {"raw", OutputFormat::raw, REEL_FORMAT_S16_STEREO},
                                  {"f32", OutputFormat::wav, REEL_FORMAT_F32_STEREO},
                                  {"raw-f32", OutputFormat::raw, REEL_FORMAT_F32_STEREO}};
        const Choice* choice =
            std::find_if(std::begin(choices), std::end(choices), [&](const Choice& c) { return *format == c.name; });
        if (choice == std::end(choices)) return "--format " + *format + ": not wav, f32, raw or raw-f32";
        settings->format = choice->container;
        settings->render.format = choice->frames;
    }
    if (line.flag("mono")) {
        // The library's mono frames are 16-bit.
        if (settings->render.format == REEL_FORMAT_F32_STEREO)
            return "--mono gives 16-bit frames: it cannot go with --format " + *line.value("format");
        settings->render.format = REEL_FORMAT_S16_MONO;
    }
    return "";
}

// --gain, --separation, --mute and --solo.
std::string read_listener_options(const CommandLine& line, ListenerSettings* listener) {
    if (const std::string* gain = line.value("gain")) {
        const std::optional<double> decibels = parse_decibels(*gain);
        if (!decibels) return "--gain " + *gain + ": not a number of decibels from -100 to 24";
        listener->gain_db = *decibels;
    }
    if (const std::string* separation = line.value("separation")) {
        const std::optional<int64_t> percent = parse_whole_number(*separation, 0, 100);
        if (!percent) return "--separation " + *separation + ": not a whole number from 0 to 100";
        listener->separation = int32_t(*percent);
    }
    for (const auto& [name, channels] : {std::pair{"mute", &listener->muted}, std::pair{"solo", &listener->soloed}}) {
        if (const std::string* list = line.value(name)) {
            std::optional<std::vector<int32_t>> numbers = parse_channel_list(*list);
            if (!numbers)
                return "--" + std::string(name) + " " + *list + ": not channel numbers from 1 to 256 such as 1,3";
            *channels = std::move(*numbers);
        }
    }
    return "";
}

std::string output_name(const std::string& input, OutputFormat format) {
    return utf8_from_path(path_from_utf8(input).stem()) + (format == OutputFormat::raw ? ".raw" : ".wav");
}

int run(int argc, char** argv) {
    CommandLine line;
    const ToolCommand command{TOOL,
                              HELP,
                              {{"seconds", 0, true},
                               {"loops", 0, true},
                               {"start", 0, true},
                               {"start-time", 0, true},
                               {"rate", 0, true},
                               {"format", 0, true},
                               {"mono", 0, false},
                               {"gain", 0, true},
                               {"separation", 0, true},
                               {"mute", 0, true},
                               {"solo", 0, true},
                               {"output-dir", 0, true},
                               {"jobs", 'j', true}}};
    if (const int status = parse_command_line(argc, argv, command, &line); status >= 0) return status;

    Settings settings;
    if (const std::string error = read_rate_option(line, &settings.render); !error.empty())
        return usage_error(TOOL, error);
    if (const std::string error = read_format_options(line, &settings); !error.empty()) return usage_error(TOOL, error);
    if (const std::string error = read_listener_options(line, &settings.render.listener); !error.empty())
        return usage_error(TOOL, error);
    if (const std::string error = read_start_options(line, &settings.render); !error.empty())
        return usage_error(TOOL, error);
    if (const std::string* time = line.value("start-time")) {
        // A seek starts the song over from its first order.
        if (line.value("start")) return usage_error(TOOL, "--start and --start-time cannot be given together");
        std::string reason;
        const std::optional<int64_t> frame = frame_at_seconds(*time, settings.render.rate, MAX_START_SECONDS, &reason);
        if (!frame) return usage_error(TOOL, "--start-time " + *time + ": " + reason);
        settings.render.start_frame = *frame;
    }
    const bool wav = settings.format == OutputFormat::wav;
    const int64_t max_blocks = wav ? max_wav_blocks(settings.render.rate, settings.render.format)
                                   : INT64_MAX / reel_block_frames(REEL_MAX_RATE);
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
        return render_one({line.operands[0], line.operands[1]}, settings);
    }

    if (line.operands.empty()) return usage_error(TOOL, "no input file given");
    std::vector<Job> queue;
    std::map<std::string, std::string> taken;  // output → input
    for (const std::string& input : line.operands) {
        const std::string output =
            utf8_from_path(path_from_utf8(*folder) / path_from_utf8(output_name(input, settings.format)));
        const auto [earlier, fresh] = taken.emplace(output, input);
        if (!fresh) return usage_error(TOOL, earlier->second + " and " + input + " would both be written to " + output);
        queue.push_back({input, output});
    }
    std::error_code error;
    std::filesystem::create_directories(path_from_utf8(*folder), error);
    if (error || !std::filesystem::is_directory(path_from_utf8(*folder))) {
        std::fprintf(stderr, "%s: %s: %s\n", TOOL, folder->c_str(), error ? error.message().c_str() : "not a folder");
        return 1;
    }
    catch_stop_signals();
    return render_all(queue, settings, jobs) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) { return run_tool(TOOL, argc, argv, run); }
