/* The examples' WAV output: 16-bit stereo PCM, little-endian whatever the machine's byte order. */
#ifndef EXAMPLES_WAV_FILE_H
#define EXAMPLES_WAV_FILE_H

#include <stdint.h>
#include <stdio.h>
#include <string.h>

enum { WAV_HEADER_BYTES = 44 };

static inline void wav_put16(unsigned char* at, uint32_t value) {
    at[0] = (unsigned char)(value & 0xFF);
    at[1] = (unsigned char)((value >> 8) & 0xFF);
}

static inline void wav_put32(unsigned char* at, uint32_t value) {
    wav_put16(at, value & 0xFFFF);
    wav_put16(at + 2, value >> 16);
}

/* Writes the header of `frames` frames at `rate` Hz where `out` is; nonzero when written. The
 * sizes are 32-bit: at most about 6.7 hours at 44,100 Hz. */
static inline int wav_write_header(FILE* out, int32_t rate, uint32_t frames) {
    unsigned char header[WAV_HEADER_BYTES];
    memcpy(header, "RIFF", 4);
    wav_put32(header + 4, 36 + 4 * frames);
    memcpy(header + 8, "WAVEfmt ", 8);
    wav_put32(header + 16, 16);
    wav_put16(header + 20, 1); /* PCM */
    wav_put16(header + 22, 2); /* channels */
    wav_put32(header + 24, (uint32_t)rate);
    wav_put32(header + 28, 4 * (uint32_t)rate); /* bytes per second */
    wav_put16(header + 32, 4);                  /* bytes per frame */
    wav_put16(header + 34, 16);                 /* bits per value */
    memcpy(header + 36, "data", 4);
    wav_put32(header + 40, 4 * frames);
    return fwrite(header, 1, WAV_HEADER_BYTES, out) == WAV_HEADER_BYTES;
}

/* Writes `count` interleaved stereo frames; nonzero when written. */
static inline int wav_write_frames(FILE* out, const int16_t* frames, int32_t count) {
    unsigned char bytes[4096];
    int32_t done = 0;
    while (done < 2 * count) {
        int32_t values = 2 * count - done;
        if (values > (int32_t)sizeof bytes / 2) values = (int32_t)sizeof bytes / 2;
        for (int32_t i = 0; i < values; ++i) wav_put16(bytes + 2 * i, (uint16_t)frames[done + i]);
        if (fwrite(bytes, 2, (size_t)values, out) != (size_t)values) return 0;
        done += values;
    }
    return 1;
}

#endif /* EXAMPLES_WAV_FILE_H */
