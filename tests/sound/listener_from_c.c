/* The listener's calls from C: the float and mono formats against the 16-bit stereo render, a
 * gain and a separation against their formulas, mute and solo, channel states with levels, and a
 * row callback.
 *     usage: listener_from_c MODULE.xm      Exit status 0 when every check holds.
 * The module's first rows play at its header's speed and tempo (resources/track.xm's do). */
#include <reel/reel.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* FRAMES is 40 blocks of 444 frames, so every render here ends on a block boundary; the row check
   further down counts on the player's frames so far being a whole number of blocks. */
enum { RATE = 22050, FRAMES = 40 * 444 }; /* whole blocks at 22,050 Hz */

/* Counted rather than fatal, so every check runs; main's exit status is derived from this count
   alone. */
static int failures = 0;

/* Prints what failed and carries on, so one run reports every check that does not hold. */
static void check(int holds, const char* what) {
    if (!holds) {
        fprintf(stderr, "listener_from_c: %s\n", what);
        ++failures;
    }
}

/* Default options at RATE with only the format changed; with a NULL error pointer, a refusal shows
   only as a null player, which the first check in main catches. */
static reel_player* open_player(int32_t format) {
    reel_player_options options = reel_player_default_options(RATE);
    options.format = format;
    return reel_player_open(&options, NULL);
}

/* FRAMES frames of `song` started in `player` (stopped after). */
static int render(reel_player* player, reel_song* song, void* frames) {
    /* The Song is stopped whether or not a step failed, because the comparisons below count on
       every render, in any player, starting the Song from its beginning. */
    const int ok = reel_player_play(player, song) == REEL_OK && reel_player_render(player, frames, FRAMES) == FRAMES;
    reel_song_stop(song);
    return ok;
}

/* The 16-bit step: round to nearest, ties to even, and clip. */
static int16_t s16_step(float value) {
    /* nearbyintf rounds in the current mode, to nearest with ties to even by default; clipping in
       float before the cast keeps the conversion in range, e.g. 32767.5 rounds to 32768 and clips
       to 32767. */
    const float rounded = nearbyintf(value);
    return (int16_t)(rounded < -32768.0f ? -32768.0f : rounded > 32767.0f ? 32767.0f : rounded);
}

/* The arrays keep at most this many rows; calls goes on counting past it, so extra rows show as a
   wrong count rather than writing past the arrays. */
enum { ROWS_KEPT = 64 };

struct rows_told {
    int calls;
    int32_t order[ROWS_KEPT], row[ROWS_KEPT];
    int64_t frame[ROWS_KEPT];
};

/* Row callback: user is the rows_told passed when it was set; each call records one row's order,
   row and output frame at the next free slot. */
static void tell_row(void* user, reel_song* song, int32_t order, int32_t row, int64_t output_frame) {
    struct rows_told* rows = user;
    (void)song;
    if (rows->calls < ROWS_KEPT) {
        rows->order[rows->calls] = order;
        rows->row[rows->calls] = row;
        rows->frame[rows->calls] = output_frame;
    }
    ++rows->calls;
}

/* Exit status 2 for wrong usage, 1 when the module does not load or any check fails. */
int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: listener_from_c MODULE.xm\n");
        return 2;
    }
    reel_song* song = reel_song_load_from_file(argv[1], NULL);
    if (song == NULL) return 1;
    const int32_t channels = reel_song_channel_count(song);
    int16_t* s16 = malloc(sizeof(int16_t) * 2 * FRAMES);
    int16_t* mono = malloc(sizeof(int16_t) * FRAMES);
    float* f32 = malloc(sizeof(float) * 2 * FRAMES);
    float* other = malloc(sizeof(float) * 2 * FRAMES);
    reel_player* s16_player = open_player(REEL_FORMAT_S16_STEREO);
    reel_player* f32_player = open_player(REEL_FORMAT_F32_STEREO);
    reel_player* mono_player = open_player(REEL_FORMAT_S16_MONO);
    check(s16_player && f32_player && mono_player, "players open in every format");
    check(reel_player_format(s16_player) == REEL_FORMAT_S16_STEREO &&
              reel_player_format(f32_player) == REEL_FORMAT_F32_STEREO &&
              reel_player_format(mono_player) == REEL_FORMAT_S16_MONO,
          "each player says its format");

    /* Formats. */
    check(render(s16_player, song, s16) && render(f32_player, song, f32) && render(mono_player, song, mono),
          "renders in every format");
    /* Each frame's float values, scaled by 32768, must step exactly to the 16-bit stereo and mono
       values; sounding counts non-zero left values and must pass a quarter of FRAMES, 4,440. */
    int stereo_equal = 1, mono_equal = 1, sounding = 0;
    for (int i = 0; i < FRAMES; ++i) {
        const float left = f32[2 * i] * 32768.0f, right = f32[2 * i + 1] * 32768.0f;
        const float sum = left + right;
        stereo_equal &= s16[2 * i] == s16_step(left) && s16[2 * i + 1] == s16_step(right);
        /* The halving comes after the float sum of the scaled sides, the same order the mono
           output is checked against. */
        mono_equal &= mono[i] == s16_step(sum / 2.0f);
        sounding += s16[2 * i] != 0;
    }
    check(sounding > FRAMES / 4, "the module sounds");
    check(stereo_equal, "16-bit stereo is the float output x 32768, rounded and clipped");
    check(mono_equal, "16-bit mono is (L + R) / 2 of the float output, rounded and clipped");

    /* Gain. */
    check(reel_player_set_gain(f32_player, 6.0) == REEL_OK && render(f32_player, song, other), "a gain of 6 dB");
    /* 10^(6/20) is about 1.995; each expected value is the float times this factor in double,
       stored as float, and must match exactly. */
    const double factor = pow(10.0, 6.0 / 20.0);
    int gained = 1;
    for (int i = 0; i < 2 * FRAMES; ++i) gained &= other[i] == (float)(f32[i] * factor);
    check(gained, "6 dB scales the float output by 10^(6/20)");
    check(reel_player_set_gain(f32_player, REEL_MAX_GAIN_DB + 1) == REEL_ERROR_RANGE &&
              reel_player_set_gain(f32_player, NAN) == REEL_ERROR_RANGE,
          "gains out of range are refused");
    /* Back to 0 dB so the separation renders compare against the untouched f32 output. */
    check(reel_player_set_gain(f32_player, 0.0) == REEL_OK, "0 dB");

    /* Separation. */
    check(reel_player_set_separation(f32_player, 0) == REEL_OK && render(f32_player, song, other), "separation 0");
    int centred = 1;
    for (int i = 0; i < FRAMES; ++i) {
        /* The middle is taken in double; at separation 0 both sides must equal it stored as float. */
        const double middle = ((double)f32[2 * i] + f32[2 * i + 1]) / 2;
        centred &= other[2 * i] == other[2 * i + 1] && other[2 * i] == (float)middle;
    }
    check(centred, "separation 0 gives the middle on both sides");
    check(reel_player_set_separation(f32_player, 101) == REEL_ERROR_RANGE, "separation 101 is refused");
    /* Separation 100 must leave the output bit for bit as it was, hence memcmp rather than a
       tolerance. */
    check(reel_player_set_separation(f32_player, 100) == REEL_OK && render(f32_player, song, other) &&
              memcmp(other, f32, sizeof(float) * 2 * FRAMES) == 0,
          "separation 100 leaves the output as it was");

    /* Mute and solo. */
    for (int32_t channel = 0; channel < channels; ++channel) reel_song_mute_channel(song, channel, 1);
    check(render(f32_player, song, other), "muted render");
    int silent = 1;
    for (int i = 0; i < 2 * FRAMES; ++i) silent &= other[i] == 0.0f;
    check(silent, "every channel muted is silence");
    for (int32_t channel = 0; channel < channels; ++channel) reel_song_mute_channel(song, channel, 0);
    /* Channels count from 0, so the channel count itself is the first index outside the song. */
    check(reel_song_mute_channel(song, channels, 1) == REEL_ERROR_RANGE, "a channel outside the song");
    check(reel_song_solo_channel(song, 0, 1) == REEL_OK, "solo channel 0");
    int heard_right = 1;
    for (int32_t channel = 0; channel < channels; ++channel) {
        /* The record carries its size, and every field starts at a value a correct call would
           overwrite. */
        reel_channel_state state = {sizeof state, -1, -1, -1, -1, -1, 0};
        heard_right &= reel_song_get_channel_state(song, channel, &state) == REEL_OK && state.heard == (channel == 0);
    }
    check(heard_right, "with channel 0 soloed, only it is heard");
    reel_song_solo_channel(song, 0, 0);

    /* Channel states, with and without levels. */
    check(reel_player_play(s16_player, song) == REEL_OK && reel_player_render(s16_player, s16, FRAMES) == FRAMES,
          "a render without levels");
    /* Solo was cleared above, so every channel must read as heard, and with levels not measured
       every level must be 0. */
    int no_levels = 1;
    for (int32_t channel = 0; channel < channels; ++channel) {
        reel_channel_state state = {sizeof state, -1, -1, -1, -1, -1, 0};
        no_levels &=
            reel_song_get_channel_state(song, channel, &state) == REEL_OK && state.level == 0.0f && state.heard;
    }
    check(no_levels, "levels are 0 when not measured");
    /* Two blocks of 444 frames, so the last block mixed is measured. */
    check(
        reel_player_measure_levels(s16_player, 1) == REEL_OK && reel_player_render(s16_player, s16, 2 * 444) == 2 * 444,
        "a render with levels");
    /* Note 0 to 96, instrument 0 to 128, volume 0 to 64, panning 0 to 255, level 0 to 4. */
    int states_in_range = 1, loud_channels = 0;
    for (int32_t channel = 0; channel < channels; ++channel) {
        reel_channel_state state = {sizeof state, -1, -1, -1, -1, -1, 0};
        states_in_range &= reel_song_get_channel_state(song, channel, &state) == REEL_OK && state.note >= 0 &&
                           state.note <= 96 && state.instrument >= 0 && state.instrument <= 128 && state.volume >= 0 &&
                           state.volume <= 64 && state.panning >= 0 && state.panning <= 255 && state.level >= 0.0f &&
                           state.level <= 4.0f;
        loud_channels += state.level > 0.0f;
    }
    check(states_in_range, "channel states in their ranges");
    check(loud_channels > 0, "some channel has a level");
    reel_song_stop(song);

    /* Rows: the first rows of the module, at its header's speed and tempo, each told at the
     * player's output frame where it begins (a tick lasts rate × 5 / (bpm × 2) frames, rounded
     * down), from the start of the next block, which the player's frames so far end. */
    static struct rows_told rows;
    reel_player_time time = {sizeof time, -1, -1, -1};
    /* Rendered is a whole number of blocks here, so the Song starts at exactly time.rendered and
       its row frames are offset by it. */
    check(reel_player_get_time(s16_player, &time) == REEL_OK && time.rendered % reel_block_frames(RATE) == 0,
          "the player's time");
    check(reel_song_set_row_callback(song, tell_row, &rows) == REEL_OK && render(s16_player, song, s16),
          "a render with a row callback");
    reel_module_info info;
    reel_song_module_info(song, &info);
    /* Frames per tick are rounded down before multiplying by the speed: at speed 6 and 125 BPM,
       110250 / 250 = 441 per tick and 2,646 per row. */
    const int64_t row_frames = (int64_t)info.speed * (RATE * 5 / (2 * info.bpm));
    /* Rows begun in the render, rounded up: with 2,646-frame rows, 17,760 / 2,646 gives 7, the
       last starting at 15,876. */
    const int expected_rows = (int)((FRAMES + row_frames - 1) / row_frames);
    check(rows.calls == expected_rows && expected_rows <= ROWS_KEPT, "one call for each row begun");
    int rows_right = 1;
    for (int i = 0; i < rows.calls && i < ROWS_KEPT; ++i) {
        /* Order 0 and row i hold only while the first rows keep the header's speed and tempo, as
           the usage text requires. */
        rows_right &= rows.order[i] == 0 && rows.row[i] == i && rows.frame[i] == time.rendered + i * row_frames;
    }
    check(rows_right, "each row told at the frame where it begins");
    /* The callback is cleared before the Song is freed at the end. */
    reel_song_set_row_callback(song, NULL, NULL);

    reel_player_close(s16_player);
    reel_player_close(f32_player);
    reel_player_close(mono_player);
    reel_song_free(song);
    free(s16);
    free(mono);
    free(f32);
    free(other);
    /* 0 only when no check failed. */
    return failures == 0 ? 0 : 1;
}
