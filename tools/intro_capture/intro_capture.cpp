// intro-capture: runs the intro's own start-up, frame step and shut-down on the headless
// backend, one frame step per 26 ms of its clock, and writes what was presented as PNG or PPM
// files, a trace of the sequencer's state per frame and what the audio device played meanwhile.
// Deterministic: the same arguments give the same files on every run.
//
// The audio device is the headless one, moved on by 26 ms of frames per frame step; the intro's
// own mixing thread fills the ring as it does in the live program. Before the device is read or
// moved, the tool waits until the thread has filled every block due at the device's position
// (snd_wait_for_mixing), so the thread's timing never shows in the output.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The intro plays through the classic calls' Sound system, which only they reach.
#include <reel/classic.h>

#include "app/app.h"
#include "intro/sequencer.h"
#include "platform/backend.h"
#include "platform/draw.h"
#include "platform/headless.h"
#include "tools/atomic_file/atomic_file.h"
#include "tools/cli/cli.h"
#include "tools/cli/progress_line.h"
#include "tools/cli/utf8_path.h"
#if INTRO_CAPTURE_PNG
#include "tools/png/png_writer.h"
#endif
#include "tools/stop_signal/stop_signal.h"
#include "tools/wav/wav_writer.h"

namespace {

constexpr int32_t BYTES_PER_FRAME = 4;  // 16-bit stereo

constexpr char TOOL[] = "intro-capture";
constexpr char HELP[] =
    "Usage: intro-capture [OPTION]... OUTDIR\n"
    "Run the intro headless and deterministically, one frame step per 26 ms of its clock, and\n"
    "write its pictures, a trace of its state and its sound into OUTDIR.\n"
    "\n"
    "Options:\n"
    "      --frames=N   run N frame steps, 1 to 99999 (required)\n"
    "      --every=K    save the picture of frames 1, 1+K, 1+2K, ... (default 1: every frame)\n"
    "      --format=F   the pictures' file format: png (the default) or ppm; a build without\n"
    "                   libpng writes ppm alone, and that by default\n"
    "  -h, --help       display this help and exit\n"
    "      --version    output version information and exit\n"
    "\n"
    "Files:\n"
    "  OUTDIR/frame_NNNNN.png  the presented 640 x 480 picture, RGB, each 5- or 6-bit channel\n"
    "                          widened by bit replication (frame_NNNNN.ppm with --format=ppm:\n"
    "                          binary PPM, the same 8-bit RGB values after its header)\n"
    "  OUTDIR/trace.tsv        per frame: frame, state, logo_x, scroll_x as they were when that\n"
    "                          frame was drawn\n"
    "  OUTDIR/audio.wav        what the audio device played meanwhile: 16-bit stereo PCM at\n"
    "                          44,100 Hz, floor(N x 26 x 44.1) frames; the first 401 ms are the\n"
    "                          ring's silence before the first mixed block comes round\n"
    "OUTDIR is created when it does not exist. Every file appears only when it is complete. While\n"
    "it runs, a progress line is shown if standard error is a terminal.\n"
    "\n"
    "Exit status: 0 when every file was written, 1 when one cannot be written or the intro cannot\n"
    "start, 2 for bad usage; on SIGINT or SIGTERM it stops after the current frame, removes what it\n"
    "had not completed and ends by that signal.\n";

constexpr long PROGRESS_INTERVAL_FRAMES = 20;

void show_progress(ProgressLine& progress, long frame, long total) {
    progress.show("frame " + std::to_string(frame) + " of " + std::to_string(total) + " (" +
                  std::to_string(100 * frame / total) + "%)");
}

enum class PictureFormat { png, ppm };

struct Options {
    std::filesystem::path directory;
    long frames = 0;
    long every = 1;
    PictureFormat format = INTRO_CAPTURE_PNG ? PictureFormat::png : PictureFormat::ppm;
};

// Returns -1 to go on, else the exit code (the error already reported, or the help shown).
int parse_options(int argc, char** argv, Options* options) {
    CommandLine line;
    if (const int status = parse_command_line(
            argc, argv, {TOOL, HELP, {{"frames", 0, true}, {"every", 0, true}, {"format", 0, true}}}, &line);
        status >= 0) {
        return status;
    }
    for (const char* name : {"frames", "every"}) {
        const std::string* text = line.value(name);
        if (!text) continue;
        // A whole positive number within the five digits of the file names.
        const std::optional<int64_t> count = parse_whole_number(*text, 1, 99999);
        if (!count)
            return usage_error(TOOL, "--" + std::string(name) + " " + *text + ": not a whole number from 1 to 99999");
        (std::string(name) == "frames" ? options->frames : options->every) = long(*count);
    }
    if (const std::string* format = line.value("format")) {
        if (*format == "ppm")
            options->format = PictureFormat::ppm;
        else if (*format == "png" && INTRO_CAPTURE_PNG)
            options->format = PictureFormat::png;
        else
            return usage_error(
                TOOL, "--format " + *format +
                          (*format == "png" ? ": this build has no PNG writer; give ppm" : ": not png or ppm"));
    }
    if (line.operands.empty()) return usage_error(TOOL, "no output folder given");
    if (line.operands.size() > 1) return usage_error(TOOL, "more than one output folder given");
    if (line.operands[0].empty()) return usage_error(TOOL, "an empty folder name");
    if (options->frames == 0) return usage_error(TOOL, "--frames N is required");
    options->directory = path_from_utf8(line.operands[0]);
    return -1;
}

// The presented RGB565 picture as a file of its widened 8-bit channels in `format`.
std::vector<uint8_t> encode_frame(const uint16_t* pixels, int width, int height, PictureFormat format) {
    // A binary PPM is its header and then the pixels' bytes as they are.
    const std::string header =
        format == PictureFormat::ppm ? "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n" : "";
    std::vector<uint8_t> file(header.begin(), header.end());
    file.resize(header.size() + static_cast<size_t>(width) * height * 3);
    uint8_t* rgb = file.data() + header.size();
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
        const uint32_t widened = platform::widen_rgb565(pixels[i]);
        rgb[3 * i] = static_cast<uint8_t>(widened >> 16);
        rgb[3 * i + 1] = static_cast<uint8_t>(widened >> 8);
        rgb[3 * i + 2] = static_cast<uint8_t>(widened);
    }
#if INTRO_CAPTURE_PNG
    if (format == PictureFormat::png) return encode_png(width, height, file, PngPixels::rgb);
#endif
    return file;
}

// Writes `path` whole or not at all through `write` (given the open file); false, after one line
// on standard error, when it could not.
bool write_file(const std::filesystem::path& path, const std::function<bool(FILE*)>& write) {
    AtomicFile file;
    if (file.write_whole(utf8_from_path(path), write)) return true;
    std::fprintf(stderr, "intro-capture: %s\n", file.error().c_str());
    return false;
}

std::filesystem::path frame_path(const std::filesystem::path& directory, long frame, PictureFormat format) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%05ld.%s", frame, format == PictureFormat::png ? "png" : "ppm");
    return directory / name;
}

// What the headless audio device plays: its position moves 26 ms of frames per frame step, and
// the ring's bytes it passes over go to audio.wav.
class AudioCapture {
public:
    explicit AudioCapture(const std::filesystem::path& directory) : path_(utf8_from_path(directory / "audio.wav")) {}

    bool open() { return report(wav_.open(path_, snd_mixing_rate(), 2)); }

    // The device's part of frame step `frame`: from floor((frame - 1) x 26 x rate / 1000) frames
    // to floor(frame x 26 x rate / 1000).
    bool step(long frame) {
        // The blocks the device is about to play must be mixed before they are read; those it
        // passes over are not refilled until it has moved on.
        snd_wait_for_mixing();
        const uint64_t target = uint64_t(frame) * FRAME_STEP_MS * uint64_t(snd_mixing_rate()) / 1000;
        uint32_t ring_bytes = 0;
        const auto* ring = reinterpret_cast<const int16_t*>(platform::headless_audio_buffer(&ring_bytes));
        const uint64_t ring_frames = ring_bytes / BYTES_PER_FRAME;
        for (uint64_t at = played_; at < target;) {
            const uint64_t offset = at % ring_frames;
            const uint64_t count = std::min(target - at, ring_frames - offset);
            if (!wav_.write(ring + 2 * offset, count)) return report(false);
            at += count;
        }
        platform::headless_audio_advance((target - played_) * BYTES_PER_FRAME);
        played_ = target;
        return true;
    }

    bool finish() { return report(wav_.finish()); }

private:
    bool report(bool ok) {
        if (!ok) std::fprintf(stderr, "intro-capture: %s\n", wav_.error().c_str());
        return ok;
    }

    std::string path_;
    WavWriter wav_;        // removes its temporary file unless finished
    uint64_t played_ = 0;  // the device's position in frames
};

struct Capture {
    const Options& options;
    AudioCapture audio{options.directory};
    std::string trace = "frame\tstate\tlogo_x\tscroll_x\n";

    // Runs one frame step; false when its picture or sound could not be written.
    bool step(long frame) {
        char line[96];
        std::snprintf(line, sizeof line, "%ld\t%d\t%.3f\t%.3f\n", frame, g_intro_state, static_cast<double>(g_logo_x),
                      static_cast<double>(g_scroller.scroll_x));
        trace += line;
        if (!audio.step(frame)) return false;
        platform::advance_time(FRAME_STEP_MS);
        app_frame();
        if ((frame - 1) % options.every != 0) return true;
        const uint16_t* pixels = platform::headless_presented_frame();
        if (!pixels) return true;
        const std::vector<uint8_t> picture = encode_frame(pixels, platform::headless_presented_width(),
                                                          platform::headless_presented_height(), options.format);
        return write_file(frame_path(options.directory, frame, options.format), [&](FILE* file) {
            return !picture.empty() && std::fwrite(picture.data(), 1, picture.size(), file) == picture.size();
        });
    }

    bool write_trace() {
        return write_file(options.directory / "trace.tsv",
                          [&](FILE* file) { return std::fwrite(trace.data(), 1, trace.size(), file) == trace.size(); });
    }
};

bool prepare_directory(const std::filesystem::path& directory) {
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error || !std::filesystem::is_directory(directory)) {
        std::fprintf(stderr, "intro-capture: %s: %s\n", utf8_from_path(directory).c_str(),
                     error ? error.message().c_str() : "not a directory");
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const int exit_code = parse_options(argc, argv, &options); exit_code >= 0) return exit_code;
    if (!prepare_directory(options.directory)) return 1;
    catch_stop_signals();

    platform::use_backend(platform::Backend::headless);
    if (!open_window(platform::program_module()) || !app_init()) {
        std::fprintf(stderr, "intro-capture: the intro could not start on the headless backend\n");
        app_shutdown();
        platform::shutdown();
        return 1;
    }
    bool ok;
    {
        Capture capture{options};
        ProgressLine progress(TOOL);
        ok = capture.audio.open();
        for (long frame = 1; ok && frame <= options.frames && stop_signal() == 0; ++frame) {
            ok = capture.step(frame);
            if (frame % PROGRESS_INTERVAL_FRAMES == 0) show_progress(progress, frame, options.frames);
        }
        progress.clear();
        // The trace and the sound are completed only for a whole run; otherwise the capture's
        // end removes the sound's temporary file. The sound first: its last buffered part may
        // still fail to reach the disk, and then no trace should be left either.
        ok = ok && stop_signal() == 0 && capture.audio.finish() && capture.write_trace();
    }
    app_shutdown();
    platform::shutdown();
    if (stop_signal() != 0) die_of_stop_signal();
    return ok ? 0 : 1;
}
