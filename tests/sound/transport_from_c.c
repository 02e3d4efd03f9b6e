/* The transport calls from C: a play-once render as long as measured, its end in the player's
 * time, a seek that lands in the whole render, the Song's time, and a jump by order and row.
 *     usage: transport_from_c MODULE.xm      Exit status 0 when every check holds. */
#include <reel/reel.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { RATE = 22050, CHUNK = 1000, WINDOW_BLOCKS = 4 };

static int failures = 0;

static void check(int holds, const char* what) {
    if (!holds) {
        fprintf(stderr, "transport_from_c: %s\n", what);
        ++failures;
    }
}

static reel_player* open_player(void) {
    const reel_player_options options = reel_player_default_options(RATE);
    return reel_player_open(&options, NULL);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: transport_from_c MODULE.xm\n");
        return 2;
    }
    reel_song* song = reel_song_load_from_file(argv[1], NULL);
    if (song == NULL) return 1;
    const reel_end_rule once = {sizeof once, 1, 0};
    reel_song_length length;
    check(reel_song_measure(song, RATE, 0, &once, &length) == REEL_OK && !length.endless, "measure");
    const int32_t block = reel_block_frames(RATE);
    const int64_t seek_to = length.frames / 2 + 1;
    const int64_t landing = (seek_to + block - 1) / block * block;
    check(landing + WINDOW_BLOCKS * block <= length.frames, "the module is too short for the check");

    /* The whole play, once. */
    int16_t* whole = malloc((size_t)(length.frames + CHUNK) * 4);
    reel_player* player = open_player();
    check(reel_song_set_end_rule(song, &once) == REEL_OK && reel_player_play(player, song) == REEL_OK, "start");
    int64_t rendered = 0;
    int32_t count;
    while ((count = reel_player_render(player, whole + 2 * rendered, CHUNK)) > 0) rendered += count;
    check(rendered == length.frames, "a play-once render is as long as measured");
    reel_player_time player_time = {sizeof player_time, -1, -1, -1};
    check(reel_player_get_time(player, &player_time) == REEL_OK && player_time.end == length.frames &&
              player_time.rendered == length.frames,
          "the player's time ends with the Song");
    reel_end_state state;
    check(reel_song_get_end_state(song, &state) == REEL_OK && state.ended && state.end_frame == length.frames,
          "the Song's end state");

    /* A seek lands on the block boundary at or after its frame, in the whole render. */
    check(reel_song_seek(song, seek_to) == REEL_OK, "seek");
    int16_t window[2 * WINDOW_BLOCKS * 1024];
    check(reel_player_render(player, window, WINDOW_BLOCKS * block) == WINDOW_BLOCKS * block &&
              memcmp(window, whole + 2 * landing, (size_t)WINDOW_BLOCKS * block * 4) == 0,
          "the frames after a seek are those of the whole render");
    reel_song_time time = {sizeof time, -1, -1, -1, -1};
    check(reel_song_get_time(song, &time) == REEL_OK && time.frames == landing + WINDOW_BLOCKS * block &&
              time.heard_frames == time.frames,
          "the Song's time after a seek");

    /* A jump by order and row. */
    check(reel_song_set_position(song, 0, reel_song_pattern_rows(song, reel_song_order_pattern(song, 0))) ==
              REEL_ERROR_RANGE,
          "a row past the pattern's end is refused");
    check(reel_song_set_position(song, 0, 0) == REEL_OK && reel_player_render(player, window, block) == block,
          "a jump to the start");
    check(reel_song_get_time(song, &time) == REEL_OK && time.frames < block, "a jump to the start restarts the time");

    reel_player_close(player);
    reel_song_free(song);
    free(whole);
    return failures == 0 ? 0 : 1;
}
