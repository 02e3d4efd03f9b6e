/* A jingle over music in one pulled player: the music (MUSIC.xm) loops from the start, the jingle
 * (JINGLE.xm) plays once from about 2 s on, each Song on voices of its own. Writes the first
 * SECONDS seconds as a 16-bit stereo WAV file at 44,100 Hz, and says on standard output at which
 * frame the jingle started and at which it ended.
 *     usage: jingle MUSIC.xm JINGLE.xm SECONDS OUTPUT.wav
 * Exit status: 0 when written, 1 when a module cannot be loaded or the output written, 2 for bad
 * usage. Nothing is left behind when the output cannot be written whole. */
#include <reel/reel.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "wav_file.h"

enum { RATE = 44100, CHUNK = 1024, JINGLE_AFTER_SECONDS = 2, MAX_SECONDS = 3600 };

static reel_song* load(const char* path) {
    reel_load_report report;
    reel_song* song = reel_song_load_from_file(path, &report);
    if (song == NULL) fprintf(stderr, "jingle: %s: %s\n", path, report.reason);
    return song;
}

/* Renders `frames` frames of `player` into `out`; then, once the jingle has ended, says where
 * (`*reported` keeps it from saying so twice). Nonzero when written. */
static int render_frames(reel_player* player, long frames, FILE* out, const reel_song* jingle, long jingle_start,
                         int* reported) {
    int16_t buffer[2 * CHUNK];
    while (frames > 0) {
        const int32_t count = frames < CHUNK ? (int32_t)frames : CHUNK;
        if (reel_player_render(player, buffer, count) != count || !write_wav_frames(out, buffer, count)) return 0;
        frames -= count;
        reel_end_state end;
        if (!*reported && reel_song_get_end_state(jingle, &end) == REEL_OK && end.ended) {
            /* end_frame counts from the jingle's own start */
            const long at = jingle_start + (long)end.end_frame;
            printf("the jingle ended at frame %ld (%.3f s)\n", at, (double)at / RATE);
            *reported = 1;
        }
    }
    return 1;
}

/* Writes `seconds` of music with the jingle started at `jingle_start`: null when written, else
 * why not. */
static const char* write_wav(reel_player* player, reel_song* jingle, long jingle_start, long seconds, FILE* out) {
    const long frames = seconds * RATE;
    int reported = 0;
    errno = 0;
    if (!write_wav_header(out, RATE, (uint32_t)frames) ||
        !render_frames(player, jingle_start, out, jingle, jingle_start, &reported))
        return strerror(errno != 0 ? errno : EIO);
    const reel_error error = reel_player_play(player, jingle);
    if (error != REEL_OK) return reel_error_text(error);
    printf("the jingle started at frame %ld (%.3f s)\n", jingle_start, (double)jingle_start / RATE);
    errno = 0;
    if (!render_frames(player, frames - jingle_start, out, jingle, jingle_start, &reported))
        return strerror(errno != 0 ? errno : EIO);
    if (!reported) printf("the jingle had not ended by the end of the output\n");
    return NULL;
}

int main(int argc, char** argv) {
    char* end = NULL;
    const long seconds = argc == 5 ? strtol(argv[3], &end, 10) : 0;
    if (argc != 5 || end == argv[3] || *end != '\0' || seconds <= JINGLE_AFTER_SECONDS || seconds > MAX_SECONDS) {
        fprintf(stderr, "usage: jingle MUSIC.xm JINGLE.xm SECONDS OUTPUT.wav  (SECONDS %d to %d)\n",
                JINGLE_AFTER_SECONDS + 1, MAX_SECONDS);
        return 2;
    }
    reel_song* music = load(argv[1]);
    reel_song* jingle = music != NULL ? load(argv[2]) : NULL;
    if (jingle == NULL) {
        reel_song_free(music);
        return 1;
    }
    reel_end_rule once = {sizeof once, 1, 0}; /* the jingle plays once; the music loops, as loaded */
    reel_player_options options = reel_player_default_options(RATE);
    reel_player* player = NULL;
    reel_error error = reel_song_set_end_rule(jingle, &once);
    if (error == REEL_OK) player = reel_player_open(&options, &error);
    if (player != NULL) error = reel_player_play(player, music);
    /* A Song started between two calls is heard from the next block (reel_player_render mixes
     * whole blocks), so the jingle starts on a block boundary: the frame it starts at is exact. */
    const long block = reel_block_frames(RATE);
    const long jingle_start = (JINGLE_AFTER_SECONDS * RATE + block - 1) / block * block;
    int status = 0;
    if (error != REEL_OK) {
        fprintf(stderr, "jingle: %s\n", reel_error_text(error));
        status = 1;
    } else {
        FILE* out = fopen(argv[4], "wb");
        const char* problem = out != NULL ? write_wav(player, jingle, jingle_start, seconds, out) : strerror(errno);
        if (out != NULL && fclose(out) != 0 && problem == NULL) problem = strerror(errno);
        if (problem != NULL) {
            fprintf(stderr, "jingle: %s: %s\n", argv[4], problem);
            if (out != NULL) remove(argv[4]);
            status = 1;
        }
    }
    reel_player_close(player);
    reel_song_free(music);
    reel_song_free(jingle);
    return status;
}
