/* A C program on the classic calls, linked through pkg-config's reel-classic: it pulls two
 * seconds of a module from the Sound system.     usage: classic_embed MODULE.xm
 * Exit status 0 when they hold sound, 1 otherwise. */
#include <reel/classic.h>

#include <stdio.h>

enum { RATE = 44100, FRAMES = 2 * RATE };

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: classic_embed MODULE.xm\n");
        return 2;
    }
    SongLoadReport report;
    Song* song = song_load_from_file(argv[1], &report);
    if (song == NULL) {
        fprintf(stderr, "classic_embed: %s: %s\n", argv[1], report.reason);
        return 1;
    }
    static int16_t frames[2 * FRAMES];
    const int32_t rendered = snd_open_pull(RATE) && song_play(song) ? snd_render(frames, FRAMES) : -1;
    long sounding = 0;
    for (int32_t i = 0; i < 2 * rendered; ++i) sounding += frames[i] != 0;
    song_free(song);
    snd_close();
    if (rendered != FRAMES || sounding == 0) {
        fprintf(stderr, "classic_embed: rendered %d of %d frames, %ld samples not silent\n", rendered, FRAMES,
                sounding);
        return 1;
    }
    return 0;
}
