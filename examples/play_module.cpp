// Plays an XM module through reel's own mixing thread on SDL2 audio for SECONDS seconds (10 when
// not given).     usage: play_module MODULE.xm [SECONDS]
#include <reel/reel.h>
#include <reel/sdl_output.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: play_module MODULE.xm [SECONDS]\n");
        return 2;
    }
    SongLoadReport report;
    Song* song = song_load_from_file(argv[1], &report);
    if (!song) {
        std::fprintf(stderr, "%s: %s\n", argv[1], report.reason);
        return 1;
    }
    std::printf("%s: \"%s\", %d channels\n", argv[1], song_title(song), song_channel_count(song));

    snd_use_file_streams();
    snd_set_output_device(snd_sdl_output_device());
    if (!snd_init(44100, 0)) {
        std::fprintf(stderr, "play_module: no audio output\n");
        song_free(song);
        return 1;
    }
    song_play(song);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(argc == 3 ? std::atoi(argv[2]) : 10);
    while (std::chrono::steady_clock::now() < end) {
        SongPosition position{};
        song_get_position(song, &position);
        std::printf("\rorder %3d  pattern %3d  row %3d", position.order, position.pattern, position.row);
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::printf("\n");
    song_free(song);
    snd_close();
    return 0;
}
