/* Renders an XM module, played once to its end, to a 16-bit stereo WAV file at 44,100 Hz by
 * pulling frames from a reel player; a module whose play never ends (a pattern loop that goes
 * round for ever) stops after an hour.     usage: render_wav MODULE.xm OUTPUT.wav
 * Exit status: 0 when written, 1 when the module cannot be loaded or the output written, 2 for bad
 * usage. Nothing is left behind when the output cannot be written whole. */
#include <reel/reel.h>

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "wav_file.h"

enum { RATE = 44100, CHUNK = 1024 };

/* Renders the player's Songs to their end into `out` after a header, then writes the header again
 * with the length rendered; nonzero when written. */
static int write_song(reel_player* player, FILE* out) {
    int16_t frames[2 * CHUNK];
    uint32_t written = 0;
    int32_t count;
    if (!write_wav_header(out, RATE, 0)) return 0;
    while ((count = reel_player_render(player, frames, CHUNK)) > 0) {
        if (!write_wav_frames(out, frames, count)) return 0;
        written += (uint32_t)count;
    }
    return fseek(out, 0, SEEK_SET) == 0 && write_wav_header(out, RATE, written);
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: render_wav MODULE.xm OUTPUT.wav\n");
        return 2;
    }
    reel_load_report report;
    reel_song* song = reel_song_load_from_file(argv[1], &report);
    if (song == NULL) {
        fprintf(stderr, "render_wav: %s: %s\n", argv[1], report.reason);
        return 1;
    }
    if (report.warning[0] != '\0') fprintf(stderr, "render_wav: %s: warning: %s\n", argv[1], report.warning);
    reel_end_rule once = {sizeof once, 1, 0}; /* play it once: its first return to a row ends it */
    reel_player_options options = reel_player_default_options(RATE);
    reel_player* player = NULL;
    reel_error error = reel_song_set_end_rule(song, &once);
    if (error == REEL_OK) player = reel_player_open(&options, &error);
    if (player != NULL) error = reel_player_play(player, song);
    int status = 0;
    if (error != REEL_OK) {
        fprintf(stderr, "render_wav: %s\n", reel_error_text(error));
        status = 1;
    } else {
        FILE* out = fopen(argv[2], "wb");
        int written = out != NULL && write_song(player, out);
        const int saved_errno = errno;
        if (out != NULL && fclose(out) != 0) written = 0;
        if (!written) {
            fprintf(stderr, "render_wav: %s: %s\n", argv[2], strerror(saved_errno != 0 ? saved_errno : EIO));
            if (out != NULL) remove(argv[2]);
            status = 1;
        }
    }
    reel_player_close(player);
    reel_song_free(song);
    return status;
}
