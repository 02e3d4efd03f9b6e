// How far what is heard lags what is mixed, through SDL. The threaded player with the SDL device:
// frames rendered minus frames SDL's callback has taken from the ring (reel_player_get_time). The
// stream from SDL's own callback: frames rendered minus frames the driver has played, counting
// from SDL's first callback at the pace the driver takes frames (measured over the run: SDL's
// dummy driver sleeps whole milliseconds between callbacks, so its pace is not quite the rate).
// Samples every millisecond for a few seconds of play; prints the least, median and most in ms.
// Usage: output_latency MODULE.xm [SECONDS]
#include <reel/reel.h>
#include <reel/sdl_output.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

constexpr int32_t RATE = 44100;

struct Sample {
    double seconds;
    reel_player_time time;
};

// Samples the player's time for `seconds`, from half a second after the start on: by then the
// threaded player's ring is full and SDL's callbacks run at their steady pace.
std::vector<Sample> sample_times(reel_player* player, double seconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::vector<Sample> samples;
    const auto start = std::chrono::steady_clock::now();
    for (double now = 0; now < seconds;
         now = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()) {
        Sample sample{now, {sizeof(reel_player_time), 0, 0, 0}};
        reel_player_get_time(player, &sample.time);
        samples.push_back(sample);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return samples;
}

void report(const char* what, std::vector<double> lags) {
    std::sort(lags.begin(), lags.end());
    const auto ms = [](double frames) { return frames * 1000.0 / RATE; };
    std::printf("%-28s least %6.1f ms  median %6.1f ms  most %6.1f ms  (%zu samples)\n", what, ms(lags.front()),
                ms(lags[lags.size() / 2]), ms(lags.back()), lags.size());
}

bool measure_device(reel_song* song, double seconds) {
    reel_player_options options = reel_player_default_options(RATE);
    options.device = reel_sdl_output_device();
    reel_error error;
    reel_player* player = reel_player_open(&options, &error);
    if (!player) return std::fprintf(stderr, "device: %s\n", reel_error_text(error)), false;
    reel_player_play(player, song);
    std::vector<double> lags;
    for (const Sample& sample : sample_times(player, seconds))
        lags.push_back(double(sample.time.rendered - sample.time.heard));
    reel_player_close(player);
    report("threaded player, SDL device", lags);
    return true;
}

bool measure_stream(reel_song* song, int32_t buffer_frames, double seconds) {
    reel_error error;
    reel_player_options options = reel_player_default_options(RATE);
    reel_player* player = reel_player_open(&options, &error);
    reel_player_play(player, song);
    reel_sdl_stream* stream = reel_sdl_stream_open(player, buffer_frames, &error);
    if (!stream) return std::fprintf(stderr, "stream: %s\n", reel_error_text(error)), reel_player_close(player), false;
    std::vector<Sample> samples = sample_times(player, seconds);
    reel_sdl_stream_close(stream);
    reel_player_close(player);
    // The first and last samples that saw a callback's frames arrive: the driver's pace between.
    const auto arrived = [&samples](size_t i) {
        return i > 0 && samples[i].time.rendered != samples[i - 1].time.rendered;
    };
    size_t first = 0, last = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (arrived(i)) (first == 0 ? first : last) = i;
    }
    if (last == 0) return std::fprintf(stderr, "stream: SDL's callback did not run\n"), false;
    const double pace = double(samples[last].time.rendered - samples[first].time.rendered) /
                        (samples[last].seconds - samples[first].seconds);
    // Just after a callback, the buffer it filled is all still to be played.
    std::vector<double> lags;
    for (size_t i = first; i <= last; ++i) {
        lags.push_back(buffer_frames + double(samples[i].time.rendered - samples[first].time.rendered) -
                       (samples[i].seconds - samples[first].seconds) * pace);
    }
    char what[64];
    std::snprintf(what, sizeof what, "stream, %d-frame buffer", buffer_frames);
    report(what, lags);
    std::printf("%-28s the driver took %.0f frames a second\n", "", pace);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return std::fprintf(stderr, "usage: output_latency MODULE.xm [SECONDS]\n"), 2;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 5.0;
    reel_load_report load;
    reel_song* song = reel_song_load_from_file(argv[1], &load);
    if (!song) return std::fprintf(stderr, "%s: %s\n", argv[1], load.reason), 1;
    bool ok = measure_device(song, seconds);
    for (const int32_t frames : {256, 1024}) ok = measure_stream(song, frames, seconds) && ok;
    reel_song_free(song);
    return ok ? 0 : 1;
}
