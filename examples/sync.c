/* Where each row begins in a render, for syncing pictures to the music: renders the first
 * SECONDS seconds of MODULE.xm at 44,100 Hz (the song loops, as loaded) into a buffer that it
 * throws away, and prints one line "ORDER ROW FRAME" for each row that begins in them, FRAME
 * being the output frame at which the row's first tick begins (reel_song_set_row_callback).
 *     usage: sync MODULE.xm SECONDS
 * Exit status: 0 when rendered, 1 when the module cannot be loaded or played, 2 for bad usage. */
#include <reel/reel.h>

#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>

enum { RATE = 44100, CHUNK = 1024, MAX_SECONDS = 24 * 3600 };

/* Told for each row that begins. reel_player_render mixes whole blocks, so the last call may
 * tell rows beyond the frames asked for: those are left out. */
static void print_row(void* user, reel_song* song, int32_t order, int32_t row, int64_t output_frame) {
    const int64_t* frame_limit = user;
    (void)song;
    if (output_frame < *frame_limit) printf("%" PRId32 " %" PRId32 " %" PRId64 "\n", order, row, output_frame);
}

/* Renders `frames` frames of `player`: REEL_OK, or why not. */
static reel_error render(reel_player* player, int64_t frames) {
    int16_t buffer[2 * CHUNK];
    while (frames > 0) {
        const int32_t count = frames < CHUNK ? (int32_t)frames : CHUNK;
        const int32_t rendered = reel_player_render(player, buffer, count);
        if (rendered < 0) return (reel_error)-rendered;
        frames -= count;
    }
    return REEL_OK;
}

int main(int argc, char** argv) {
    char* end = NULL;
    const long seconds = argc == 3 ? strtol(argv[2], &end, 10) : 0;
    if (argc != 3 || end == argv[2] || *end != '\0' || seconds < 1 || seconds > MAX_SECONDS) {
        fprintf(stderr, "usage: sync MODULE.xm SECONDS  (SECONDS 1 to %d)\n", MAX_SECONDS);
        return 2;
    }
    reel_load_report report;
    reel_song* song = reel_song_load_from_file(argv[1], &report);
    if (song == NULL) {
        fprintf(stderr, "sync: %s: %s\n", argv[1], report.reason);
        return 1;
    }
    int64_t frame_limit = (int64_t)seconds * RATE;
    reel_player_options options = reel_player_default_options(RATE);
    reel_player* player = NULL;
    reel_error error = reel_song_set_row_callback(song, print_row, &frame_limit);
    if (error == REEL_OK) player = reel_player_open(&options, &error);
    if (player != NULL) error = reel_player_play(player, song);
    if (error == REEL_OK) error = render(player, frame_limit);
    if (error != REEL_OK) fprintf(stderr, "sync: %s\n", reel_error_text(error));
    reel_player_close(player);
    reel_song_free(song);
    return error == REEL_OK ? 0 : 1;
}
