/* Renders the first SECONDS seconds of an XM module to a 16-bit stereo WAV file at 44,100 Hz by
 * pulling frames from a reel player.     usage: render_wav MODULE.xm SECONDS OUTPUT.wav */
#include <reel/reel.h>

#include <stdio.h>
#include <stdlib.h>

enum { RATE = 44100, CHUNK = 1024 };

static void put16(FILE* out, unsigned value) {
    fputc((int)(value & 0xFF), out);
    fputc((int)((value >> 8) & 0xFF), out);
}

static void put32(FILE* out, unsigned long value) {
    put16(out, (unsigned)(value & 0xFFFF));
    put16(out, (unsigned)((value >> 16) & 0xFFFF));
}

int main(int argc, char** argv) {
    if (argc != 4 || atol(argv[2]) <= 0) {
        fprintf(stderr, "usage: render_wav MODULE.xm SECONDS OUTPUT.wav\n");
        return 2;
    }
    long frames = atol(argv[2]) * RATE;
    reel_load_report report;
    reel_song* song = reel_song_load_from_file(argv[1], &report);
    if (song == NULL) {
        fprintf(stderr, "%s: %s\n", argv[1], report.reason);
        return 1;
    }
    if (report.warning[0] != '\0') fprintf(stderr, "%s: warning: %s\n", argv[1], report.warning);
    reel_player_options options = reel_player_default_options(RATE);
    reel_error error;
    reel_player* player = reel_player_open(&options, &error);
    if (player == NULL || (error = reel_player_play(player, song)) != REEL_OK) {
        fprintf(stderr, "render_wav: %s\n", reel_error_text(error));
        return 1;
    }
    FILE* out = fopen(argv[3], "wb");
    if (out == NULL) {
        perror(argv[3]);
        return 1;
    }

    const unsigned long data_bytes = (unsigned long)frames * 4;
    fputs("RIFF", out);
    put32(out, 36 + data_bytes);
    fputs("WAVEfmt ", out);
    put32(out, 16);
    put16(out, 1); /* PCM */
    put16(out, 2);
    put32(out, RATE);
    put32(out, RATE * 4);
    put16(out, 4);
    put16(out, 16);
    fputs("data", out);
    put32(out, data_bytes);

    int16_t buffer[2 * CHUNK];
    while (frames > 0) {
        const int32_t count = frames < CHUNK ? (int32_t)frames : CHUNK;
        reel_player_render(player, buffer, count);
        for (int32_t i = 0; i < 2 * count; ++i) put16(out, (uint16_t)buffer[i]);
        frames -= count;
    }
    reel_player_close(player);
    reel_song_free(song);
    return fclose(out) == 0 ? 0 : 1;
}
