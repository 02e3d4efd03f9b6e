/* Plays two XM modules at once in one player, each on voices of its own, and writes the first
 * SECONDS seconds as raw 16-bit little-endian stereo PCM at 44,100 Hz.
 *     usage: two_songs A.xm B.xm SECONDS OUTPUT.raw
 * Exit status: 0 when written, 1 when a module cannot be loaded or the output written, 2 for bad
 * usage. Nothing is left behind when the output cannot be written whole. */
#include <reel/reel.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { RATE = 44100, CHUNK = 1024, MAX_SECONDS = 24 * 3600 };

static reel_song* load(const char* path) {
    reel_load_report report;
    reel_song* song = reel_song_load_from_file(path, &report);
    if (song == NULL) fprintf(stderr, "two_songs: %s: %s\n", path, report.reason);
    return song;
}

/* Renders `frames` frames of `player` into `out`; false on a write error. */
static int write_frames(reel_player* player, long long frames, FILE* out) {
    int16_t buffer[2 * CHUNK];
    unsigned char bytes[4 * CHUNK];
    while (frames > 0) {
        const int32_t count = frames < CHUNK ? (int32_t)frames : CHUNK;
        if (reel_player_render(player, buffer, count) != count) return 0;
        for (int32_t i = 0; i < 2 * count; ++i) {
            bytes[2 * i] = (unsigned char)((uint16_t)buffer[i] & 0xFF);
            bytes[2 * i + 1] = (unsigned char)((uint16_t)buffer[i] >> 8);
        }
        if (fwrite(bytes, 4, (size_t)count, out) != (size_t)count) return 0;
        frames -= count;
    }
    return 1;
}

int main(int argc, char** argv) {
    char* end = NULL;
    const long seconds = argc == 5 ? strtol(argv[3], &end, 10) : 0;
    if (argc != 5 || end == argv[3] || *end != '\0' || seconds <= 0 || seconds > MAX_SECONDS) {
        fprintf(stderr, "usage: two_songs A.xm B.xm SECONDS OUTPUT.raw  (SECONDS 1 to %d)\n", MAX_SECONDS);
        return 2;
    }
    reel_song* songs[2] = {load(argv[1]), NULL};
    if (songs[0] != NULL) songs[1] = load(argv[2]);
    reel_player* player = NULL;
    int status = 1;
    if (songs[1] != NULL) {
        reel_player_options options = reel_player_default_options(RATE);
        reel_error error = REEL_OK;
        player = reel_player_open(&options, &error);
        if (player != NULL) error = reel_player_play(player, songs[0]);
        if (error == REEL_OK) error = reel_player_play(player, songs[1]);
        if (error != REEL_OK) fprintf(stderr, "two_songs: %s\n", reel_error_text(error));
        status = error == REEL_OK ? 0 : 1;
    }
    if (status == 0) {
        FILE* out = fopen(argv[4], "wb");
        int written = out != NULL && write_frames(player, (long long)seconds * RATE, out);
        const int saved_errno = errno;
        if (out != NULL && fclose(out) != 0) written = 0;
        if (!written) {
            fprintf(stderr, "two_songs: %s: %s\n", argv[4], strerror(saved_errno != 0 ? saved_errno : EIO));
            if (out != NULL) remove(argv[4]);
            status = 1;
        }
    }
    reel_player_close(player);
    reel_song_free(songs[0]);
    reel_song_free(songs[1]);
    return status;
}
