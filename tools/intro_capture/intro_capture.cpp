// intro-capture: runs the intro's own start-up, frame step and shut-down on the headless
// backend, one frame step per 26 ms of its clock, and writes what was presented as PNG files
// together with a trace of the sequencer's state per frame. Deterministic: the same arguments
// give the same files on every run.
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "intro/sequencer.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/headless.h"

namespace {

constexpr uint32_t FRAME_STEP_MS = FRAME_INTERVAL_MS + 1;

const char* const USAGE =
    "usage: intro-capture OUTDIR --frames N [--every K]\n"
    "\n"
    "Runs the intro headless for N frame steps (one per 26 ms of its clock) and writes\n"
    "  OUTDIR/frame_NNNNN.png  the presented 640 x 480 picture of frames 1, 1+K, 1+2K, ...\n"
    "                          (K defaults to 1), RGB, each 5- or 6-bit channel widened by\n"
    "                          bit replication\n"
    "  OUTDIR/trace.tsv        per frame: frame, state, logo_x, scroll_x as they were when\n"
    "                          that frame was drawn\n"
    "OUTDIR is created when it does not exist. Exit code 0 on success, 1 when a file cannot be\n"
    "written or the intro cannot start, 2 for bad arguments.\n";

struct Options {
    std::filesystem::path directory;
    long frames = 0;
    long every = 1;
};

// A whole positive number within the five digits of the file names.
bool parse_count(const char* text, long* value) {
    char* end = nullptr;
    errno = 0;
    long parsed = std::strtol(text, &end, 10);
    if (errno || end == text || *end || parsed < 1 || parsed > 99999) return false;
    *value = parsed;
    return true;
}

// Returns 0 to go on, else the exit code (the error already reported).
int parse_options(int argc, char** argv, Options* options) {
    bool have_directory = false;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(USAGE, stdout);
            std::exit(0);
        }
        if (argument == "--frames" || argument == "--every") {
            long* target = argument == "--frames" ? &options->frames : &options->every;
            if (i + 1 >= argc || !parse_count(argv[i + 1], target)) {
                std::fprintf(stderr, "intro-capture: %s needs a whole number from 1 to 99999\n",
                             argument.c_str());
                return 2;
            }
            ++i;
        } else if (argument.starts_with("-")) {
            std::fprintf(stderr, "intro-capture: unknown option %s (see --help)\n", argv[i]);
            return 2;
        } else if (have_directory) {
            std::fprintf(stderr, "intro-capture: more than one output directory given\n");
            return 2;
        } else {
            options->directory = argument;
            have_directory = true;
        }
    }
    if (!have_directory || options->frames == 0) {
        std::fprintf(stderr, "intro-capture: OUTDIR and --frames N are required (see --help)\n");
        return 2;
    }
    return 0;
}

uint8_t widen5(unsigned value) { return static_cast<uint8_t>(value << 3 | value >> 2); }
uint8_t widen6(unsigned value) { return static_cast<uint8_t>(value << 2 | value >> 4); }

bool write_png(const std::filesystem::path& path, const uint16_t* pixels, int width, int height) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    bool written = false;
    if (info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y) {
            const uint16_t* source = pixels + static_cast<size_t>(y) * width;
            for (int x = 0; x < width; ++x) {
                row[3 * x] = widen5(source[x] >> 11);
                row[3 * x + 1] = widen6(source[x] >> 5 & 0x3F);
                row[3 * x + 2] = widen5(source[x] & 0x1F);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, info);
        written = true;
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0 && written;
}

// Writes through a temporary name and renames, so that no partial file is left behind.
template <typename Write>
bool write_atomically(const std::filesystem::path& path, Write write) {
    std::filesystem::path temporary = path;
    temporary += ".part";
    if (!write(temporary)) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    return !error;
}

std::filesystem::path frame_path(const std::filesystem::path& directory, long frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%05ld.png", frame);
    return directory / name;
}

struct Capture {
    const Options& options;
    std::string trace = "frame\tstate\tlogo_x\tscroll_x\n";

    // Runs one frame step; false when its picture could not be written.
    bool step(long frame) {
        char line[96];
        std::snprintf(line, sizeof line, "%ld\t%d\t%.3f\t%.3f\n", frame, g_intro_state,
                      static_cast<double>(g_logo_x), static_cast<double>(g_scroller.scroll_x));
        trace += line;
        platform::advance_time(FRAME_STEP_MS);
        app_frame();
        g_last_frame_tick = platform::tick_count();
        if ((frame - 1) % options.every != 0) return true;
        const uint16_t* pixels = platform::headless_presented_frame();
        if (!pixels) return true;
        std::filesystem::path path = frame_path(options.directory, frame);
        bool written = write_atomically(path, [&](const std::filesystem::path& temporary) {
            return write_png(temporary, pixels, platform::headless_presented_width(),
                             platform::headless_presented_height());
        });
        if (!written) std::fprintf(stderr, "intro-capture: %s: cannot write\n", path.c_str());
        return written;
    }

    bool write_trace() {
        std::filesystem::path path = options.directory / "trace.tsv";
        bool written = write_atomically(path, [&](const std::filesystem::path& temporary) {
            FILE* file = std::fopen(temporary.c_str(), "wb");
            if (!file) return false;
            bool complete = std::fwrite(trace.data(), 1, trace.size(), file) == trace.size();
            return std::fclose(file) == 0 && complete;
        });
        if (!written) std::fprintf(stderr, "intro-capture: %s: cannot write\n", path.c_str());
        return written;
    }
};

bool prepare_directory(const std::filesystem::path& directory) {
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error || !std::filesystem::is_directory(directory)) {
        std::fprintf(stderr, "intro-capture: %s: %s\n", directory.c_str(),
                     error ? error.message().c_str() : "not a directory");
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (int exit_code = parse_options(argc, argv, &options)) return exit_code;
    if (!prepare_directory(options.directory)) return 1;

    platform::use_backend(platform::Backend::headless);
    if (!open_window(platform::program_module()) || !app_init()) {
        std::fprintf(stderr, "intro-capture: the intro could not start on the headless backend\n");
        app_shutdown();
        platform::shutdown();
        return 1;
    }
    g_last_frame_tick = platform::tick_count();
    Capture capture{options};
    bool ok = true;
    for (long frame = 1; ok && frame <= options.frames; ++frame) ok = capture.step(frame);
    app_shutdown();
    platform::shutdown();
    return ok && capture.write_trace() ? 0 : 1;
}
