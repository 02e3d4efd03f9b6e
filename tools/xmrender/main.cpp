// xmrender: renders an XM module to a WAV file through the intro's own sound code (the file
// stream callbacks, song_load, song_play and the mixing thread's block fill), offline.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "tools/stop_signal/stop_signal.h"
#include "tools/xmrender/render.h"

namespace {

constexpr char USAGE_LINE[] = "usage: xmrender INPUT.xm OUTPUT.wav [--seconds S]\n";
constexpr char HELP[] =
    "Renders an Extended Module to a WAV file (16-bit stereo PCM, 44,100 Hz) with the intro's own\n"
    "replay engine and mixer, from the first block mixed after the song starts, with no silence\n"
    "before it.\n"
    "  --seconds S  render S seconds (a decimal number above 0), rounded up to whole mixing blocks\n"
    "               of 884 frames; without it, render until the song ends (the first row that\n"
    "               plays again other than through a pattern loop), at most one hour\n"
    "  --help       this text\n"
    "The file appears only when it is complete: nothing is left behind after an error or an\n"
    "interruption. While it renders, a progress line is shown if standard error is a terminal.\n"
    "Exit status: 0 written, 1 the module cannot be loaded or the WAV file cannot be written,\n"
    "2 bad usage; killed by the signal on SIGINT or SIGTERM.\n";

constexpr int64_t PROGRESS_INTERVAL_BLOCKS = 25;  // about half a second of sound

int usage_error(const std::string& message) {
    std::fprintf(stderr, "xmrender: %s\n%sTry 'xmrender --help' for more.\n", message.c_str(), USAGE_LINE);
    return 2;
}

// One line on a terminal, rewritten in place and wiped at the end.
class ProgressLine {
public:
    ProgressLine(int64_t total_blocks, bool until_song_end)
        : shown_(isatty(STDERR_FILENO) == 1), total_blocks_(total_blocks), until_song_end_(until_song_end) {}

    void update(int64_t blocks) {
        if (!shown_ || blocks % PROGRESS_INTERVAL_BLOCKS != 0) return;
        char line[128];
        const double seconds = double(blocks) * render_block_frames() / RENDER_RATE;
        const int length =
            until_song_end_
                ? std::snprintf(line, sizeof line, "\rxmrender: %.1f s", seconds)
                : std::snprintf(line, sizeof line, "\rxmrender: %.1f s of %.1f s (%d%%)", seconds,
                                double(total_blocks_) * render_block_frames() / RENDER_RATE,
                                int(100 * blocks / total_blocks_));
        std::fputs(line, stderr);
        width_ = std::max(width_, length - 1);
    }

    void clear() {
        if (!shown_ || width_ == 0) return;
        std::fprintf(stderr, "\r%*s\r", width_, "");
        width_ = 0;
    }

private:
    bool shown_;
    int64_t total_blocks_;
    bool until_song_end_;
    int width_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const char* input = nullptr;
    const char* output = nullptr;
    const char* seconds = nullptr;
    for (int k = 1; k < argc; ++k) {
        const std::string argument = argv[k];
        if (argument == "--version") {
            std::printf("xmrender %s\n", REEL_VERSION_STRING);
            return 0;
        }
        if (argument == "--help" || argument == "-h") {
            std::printf("%s%s", USAGE_LINE, HELP);
            return 0;
        }
        if (argument == "--seconds") {
            if (k + 1 == argc) return usage_error("--seconds needs a value");
            seconds = argv[++k];
        } else if (argument.size() > 1 && argument[0] == '-') {
            return usage_error("unknown option " + argument);
        } else if (!input) {
            input = argv[k];
        } else if (!output) {
            output = argv[k];
        } else {
            return usage_error("more than two files given");
        }
    }
    if (!input || !output) return usage_error(input ? "no output file given" : "no input file given");

    RenderLength length{song_end_limit_blocks(), true};
    if (seconds) {
        std::string reason;
        const std::optional<int64_t> blocks = blocks_for_seconds(seconds, &reason);
        if (!blocks) return usage_error(std::string("--seconds ") + seconds + ": " + reason);
        length = {*blocks, false};
    }

    catch_stop_signals();
    SongLoadReport report;
    Song* song = song_load_from_file(input, &report);
    if (!song) {
        std::fprintf(stderr, "xmrender: %s: %s\n", input, report.reason);
        return 1;
    }
    if (report.warning[0] != '\0') std::fprintf(stderr, "xmrender: %s: warning: %s\n", input, report.warning);

    WavWriter wav;
    if (!wav.open(output, RENDER_RATE, 2)) {
        std::fprintf(stderr, "xmrender: %s\n", wav.error().c_str());
        song_free(song);
        return 1;
    }
    ProgressLine progress(length.blocks, length.until_song_end);
    const RenderResult result = render_song(song, length, wav, [&](int64_t blocks) {
        progress.update(blocks);
        return stop_signal() == 0;
    });
    progress.clear();
    song_free(song);

    if (result == RenderResult::stopped) {
        wav.abandon();
        die_of_stop_signal();
    }
    if (result == RenderResult::write_failed || !wav.finish()) {
        std::fprintf(stderr, "xmrender: %s\n", wav.error().c_str());
        return 1;
    }
    return 0;
}
