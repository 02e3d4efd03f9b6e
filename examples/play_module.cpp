// Plays an XM module through a reel player's own mixing thread on SDL2 audio for SECONDS seconds
// (10 when not given).     usage: play_module MODULE.xm [SECONDS]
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
    reel_load_report report;
    reel_song* song = reel_song_load_from_file(argv[1], &report);
    if (!song) {
        std::fprintf(stderr, "%s: %s\n", argv[1], report.reason);
        return 1;
    }
    std::printf("%s: \"%s\", %d channels\n", argv[1], reel_song_title(song), reel_song_channel_count(song));

    reel_player_options options = reel_player_default_options(44100);
    // Handing the player an SDL output device makes it mix on its own thread and feed SDL, so
    // nothing here calls reel_player_render.
    options.device = reel_sdl_output_device();
    reel_error error = REEL_OK;
    reel_player* player = reel_player_open(&options, &error);
    // Play is tried only when open gave a player; either failure reports the error held in
    // `error`, which starts as REEL_OK.
    if (!player || (error = reel_player_play(player, song)) != REEL_OK) {
        std::fprintf(stderr, "play_module: %s\n", reel_error_text(error));
        reel_player_close(player);
        reel_song_free(song);
        return 1;
    }
    // A SECONDS that atoi cannot read, or one of 0 or below, gives an end already past, so the
    // loop never runs.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(argc == 3 ? std::atoi(argv[2]) : 10);
    while (std::chrono::steady_clock::now() < end) {
        reel_position position{};
        reel_song_get_position(song, &position);
        // The leading carriage return rewrites one console line, refreshed about every 100 ms by
        // the sleep below.
        std::printf("\rorder %3d  pattern %3d  row %3d", position.order, position.pattern, position.row);
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::printf("\n");
    // The player is closed before the Song it plays is freed, the order every example keeps.
    reel_player_close(player);
    reel_song_free(song);
    return 0;
}
