// reel against libxmp and libopenmpt in one process: each renders whole modules once, from the
// file's bytes in memory (loading included) to 16-bit stereo frames at 44,100 Hz in memory, with
// linear interpolation and without dither, ending where its own end detection says the song ends.
// The players take turns within each round (reel, libxmp, libopenmpt), and each one's best time of
// the rounds counts: the CPU time of this thread, so neither process start-up nor files nor other
// programs on the machine are in it. Prints a table of the times, the rendered lengths (they show
// where the players' ends differ) and the ratios, with the ratios' medians and minimums.
//
//   peers_bench [--runs N] [MODULE.xm ...]
//
// Without modules it renders those that Debian's game packages install (scripts/install-deps.sh
// --tests) and the intro's resources/track.xm.
#include <libopenmpt/libopenmpt.h>
#include <reel/reel.h>
#include <time.h>
#include <xmp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/installed_modules.h"

namespace {

constexpr int32_t RATE = 44100;

enum Player { REEL, LIBXMP, LIBOPENMPT, PLAYER_COUNT };
const char* const PLAYER_NAMES[PLAYER_COUNT] = {"reel", "libxmp", "libopenmpt"};

// Interleaved stereo frames, kept whole so that the render really goes to memory. It only grows,
// in the first round: later rounds of the same module write into memory already there.
struct Frames {
    std::vector<int16_t> values;

    // Room for `count` frames after the first `written`.
    int16_t* room(int64_t written, int64_t count) {
        const size_t needed = size_t(written + count) * 2;
        if (values.size() < needed) values.resize(std::max(needed, 2 * values.size()));
        return values.data() + written * 2;
    }
};

double thread_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Each render returns the frames it wrote, or -1 when the player refused the module.
int64_t render_reel(const std::vector<char>& file, Frames& frames) {
    reel_song* song = reel_song_load_from_memory(file.data(), file.size(), nullptr);
    const reel_player_options options = reel_player_default_options(RATE);
    reel_player* player = reel_player_open(&options, nullptr);
    const reel_end_rule once{sizeof(reel_end_rule), 1, 0};
    int64_t written = -1;
    if (song != nullptr && player != nullptr && reel_song_set_end_rule(song, &once) == REEL_OK &&
        reel_player_play(player, song) == REEL_OK) {
        const int32_t block = reel_block_frames(RATE);
        written = 0;
        for (;;) {
            const int32_t rendered = reel_player_render(player, frames.room(written, block), block);
            written += std::max(rendered, 0);
            if (rendered < block) break;
        }
    }
    reel_player_close(player);
    reel_song_free(song);
    return written;
}

int64_t render_libxmp(const std::vector<char>& file, Frames& frames) {
    xmp_context context = xmp_create_context();
    int64_t written = -1;
    if (xmp_load_module_from_memory(context, file.data(), long(file.size())) == 0) {
        // Flags 0: signed 16-bit stereo; the mix (stereo separation) stays at libxmp's default.
        if (xmp_start_player(context, RATE, 0) == 0 &&
            xmp_set_player(context, XMP_PLAYER_INTERP, XMP_INTERP_LINEAR) == 0) {
            written = 0;
            xmp_frame_info info{};
            // A tick at a time, as xmp itself plays; the loop count rises where the song ends.
            while (xmp_play_frame(context) == 0) {
                xmp_get_frame_info(context, &info);
                if (info.loop_count > 0) break;
                const int64_t tick_frames = info.buffer_size / int(2 * sizeof(int16_t));
                std::memcpy(frames.room(written, tick_frames), info.buffer, size_t(tick_frames) * 2 * sizeof(int16_t));
                written += tick_frames;
            }
            xmp_end_player(context);
        }
        xmp_release_module(context);
    }
    xmp_free_context(context);
    return written;
}

int64_t render_libopenmpt(const std::vector<char>& file, Frames& frames) {
    // openmpt123's --filter 2 --dither 0: linear interpolation, no dither on the 16-bit output.
    openmpt_module* module = openmpt_module_create_from_memory2(file.data(), file.size(), nullptr, nullptr, nullptr,
                                                                nullptr, nullptr, nullptr, nullptr);
    if (module == nullptr) return -1;
    int64_t written = -1;
    if (openmpt_module_set_render_param(module, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 2) != 0 &&
        openmpt_module_ctl_set_integer(module, "dither", 0) != 0) {
        const int32_t chunk = reel_block_frames(RATE);
        written = 0;
        for (;;) {
            const size_t rendered =
                openmpt_module_read_interleaved_stereo(module, RATE, size_t(chunk), frames.room(written, chunk));
            written += int64_t(rendered);
            if (rendered == 0) break;
        }
    }
    openmpt_module_destroy(module);
    return written;
}

int64_t render(Player player, const std::vector<char>& file, Frames& frames) {
    switch (player) {
        case REEL: return render_reel(file, frames);
        case LIBXMP: return render_libxmp(file, frames);
        default: return render_libopenmpt(file, frames);
    }
}

struct Result {
    std::string name;
    int32_t channels = 0;
    double best[PLAYER_COUNT] = {};
    int64_t frames[PLAYER_COUNT] = {};
};

bool read_file(const std::string& path, std::vector<char>* bytes) {
    std::ifstream in(path, std::ios::binary);
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return in.good() || in.eof();
}

// A short name that tells modules of the same file name apart: the folder's last part and the file.
std::string short_name(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return path;
    const size_t before = path.rfind('/', slash - 1);
    const std::string folder = path.substr(before == std::string::npos ? 0 : before + 1, slash - before - 1);
    return folder + "/" + path.substr(slash + 1);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

int usage_error(const char* reason) {
    std::fprintf(stderr, "peers_bench: %s\nusage: peers_bench [--runs N] [MODULE.xm ...]\n", reason);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 9;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0) {
            if (i + 1 == argc || (runs = std::atoi(argv[i + 1])) < 1)
                return usage_error("--runs needs a whole number above 0");
            ++i;
        } else {
            paths.emplace_back(argv[i]);
        }
    }
    if (paths.empty()) {
        paths = installed_modules();
        paths.push_back(INTRO_TRACK_PATH);
    }

    std::vector<Result> results;
    for (const std::string& path : paths) {
        std::vector<char> file;
        if (!read_file(path, &file)) {
            std::fprintf(stderr, "peers_bench: %s: cannot be read\n", path.c_str());
            return 1;
        }
        Result result{short_name(path)};
        if (reel_song* song = reel_song_load_from_memory(file.data(), file.size(), nullptr)) {
            result.channels = reel_song_channel_count(song);
            reel_song_free(song);
        }
        std::fill(std::begin(result.best), std::end(result.best), std::numeric_limits<double>::infinity());
        Frames frames[PLAYER_COUNT];
        for (int run = 0; run < runs; ++run) {
            for (int player = 0; player < PLAYER_COUNT; ++player) {
                const double start = thread_seconds();
                result.frames[player] = render(Player(player), file, frames[player]);
                result.best[player] = std::min(result.best[player], thread_seconds() - start);
            }
        }
        for (int player = 0; player < PLAYER_COUNT; ++player) {
            if (result.frames[player] < 0) {
                std::fprintf(stderr, "peers_bench: %s: %s refused it\n", path.c_str(), PLAYER_NAMES[player]);
                return 1;
            }
        }
        results.push_back(result);
    }

    std::printf("CPU time of this thread, best of %d interleaved rounds; lengths in seconds as each player ended\n\n",
                runs);
    std::printf(
        "| module | channels | seconds (reel / libxmp / libopenmpt) | reel | libxmp | libopenmpt | "
        "libxmp ÷ reel | libopenmpt ÷ reel |\n|---|---|---|---|---|---|---|---|\n");
    std::vector<double> xmp_ratios, openmpt_ratios;
    for (const Result& result : results) {
        const double xmp_ratio = result.best[LIBXMP] / result.best[REEL];
        const double openmpt_ratio = result.best[LIBOPENMPT] / result.best[REEL];
        xmp_ratios.push_back(xmp_ratio);
        openmpt_ratios.push_back(openmpt_ratio);
        std::printf("| %s | %d | %.1f / %.1f / %.1f | %.4f s | %.4f s | %.4f s | %.2f | %.2f |\n", result.name.c_str(),
                    result.channels, double(result.frames[REEL]) / RATE, double(result.frames[LIBXMP]) / RATE,
                    double(result.frames[LIBOPENMPT]) / RATE, result.best[REEL], result.best[LIBXMP],
                    result.best[LIBOPENMPT], xmp_ratio, openmpt_ratio);
    }
    if (results.empty()) return 0;
    std::printf("\nlibxmp ÷ reel: median %.2f, minimum %.2f; libopenmpt ÷ reel: median %.2f, minimum %.2f\n",
                median(xmp_ratios), *std::min_element(xmp_ratios.begin(), xmp_ratios.end()), median(openmpt_ratios),
                *std::min_element(openmpt_ratios.begin(), openmpt_ratios.end()));
    return 0;
}
