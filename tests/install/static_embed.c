/* A C program that links reel statically and has globals of its own whose names an engine might
 * also use: it must link all the same, and play.     usage: static_embed MODULE.xm
 * Exit status 0 when two seconds of the module hold sound, 1 otherwise. */
#include <reel/reel.h>

#include <stdio.h>

enum { RATE = 44100, FRAMES = 2 * RATE };

int mixing_rate = RATE;
void mix_voices(void) {}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: static_embed MODULE.xm\n");
        return 2;
    }
    reel_load_report report;
    reel_song* song = reel_song_load_from_file(argv[1], &report);
    if (song == NULL) {
        fprintf(stderr, "static_embed: %s: %s\n", argv[1], report.reason);
        return 1;
    }
    mix_voices();
    const reel_player_options options = reel_player_default_options(mixing_rate);
    reel_error error = REEL_OK;
    reel_player* player = reel_player_open(&options, &error);
    if (player != NULL) error = reel_player_play(player, song);
    static int16_t frames[2 * FRAMES];
    const int32_t rendered = error == REEL_OK ? reel_player_render(player, frames, FRAMES) : -(int32_t)error;
    long sounding = 0;
    for (int32_t i = 0; i < 2 * rendered; ++i) sounding += frames[i] != 0;
    reel_player_close(player);
    reel_song_free(song);
    if (rendered != FRAMES || sounding == 0) {
        fprintf(stderr, "static_embed: rendered %d of %d frames, %ld samples not silent (%s)\n", rendered, FRAMES,
                sounding, reel_error_text(error));
        return 1;
    }
    printf("static_embed: %ld of %d samples not silent\n", sounding, 2 * FRAMES);
    return 0;
}
