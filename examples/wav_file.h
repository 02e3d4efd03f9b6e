/* The examples' WAV output: interleaved 16-bit stereo PCM. */
#ifndef REEL_EXAMPLES_WAV_FILE_H
#define REEL_EXAMPLES_WAV_FILE_H

#include <stdint.h>
#include <stdio.h>
#include <string.h>

/* Little-endian whatever the machine's byte order. */
static void put16(unsigned char* at, uint32_t value) {
    at[0] = (unsigned char)(value & 0xFF);
    at[1] = (unsigned char)((value >> 8) & 0xFF);
}

static void put32(unsigned char* at, uint32_t value) {
    put16(at, value & 0xFFFF);
    put16(at + 2, value >> 16);
}

/* The header of `frames` frames at `rate` Hz; nonzero when written. */
static int write_wav_header(FILE* out, uint32_t rate, uint32_t frames) {
    unsigned char header[44];
    memcpy(header, "RIFF", 4);
    put32(header + 4, 36 + 4 * frames);
    memcpy(header + 8, "WAVEfmt ", 8);
    put32(header + 16, 16);
    put16(header + 20, 1); /* PCM */
    put16(header + 22, 2); /* channels */
    put32(header + 24, rate);
    put32(header + 28, 4 * rate); /* bytes per second */
    put16(header + 32, 4);        /* bytes per frame */
    put16(header + 34, 16);       /* bits per value */
    memcpy(header + 36, "data", 4);
    put32(header + 40, 4 * frames);
    return fwrite(header, 1, sizeof header, out) == sizeof header;
}

/* `count` interleaved frames; nonzero when written. */
static int write_wav_frames(FILE* out, const int16_t* frames, int32_t count) {
    enum { PIECE = 256 };
    unsigned char bytes[4 * PIECE];
    for (int32_t done = 0; done < count;) {
        const int32_t piece = count - done < PIECE ? count - done : PIECE;
        for (int32_t i = 0; i < 2 * piece; ++i) put16(bytes + 2 * i, (uint16_t)frames[2 * done + i]);
        if (fwrite(bytes, 4, (size_t)piece, out) != (size_t)piece) return 0;
        done += piece;
    }
    return 1;
}

#endif
