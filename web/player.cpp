// The module player's program (player.html): loads a module from bytes the page hands over,
// plays it through the page's sound output, and tells the page what is heard; its test hook
// renders frames for the page to hash without opening any output.
#include <emscripten/emscripten.h>

#include <reel/reel.h>

#include "app/web_output.h"

namespace {

constexpr int32_t RATE = 44100;

struct Player {
    Song* song = nullptr;
    SongLoadReport report{};
    // Where the song was when each block of the ring was mixed: what is heard while it plays.
    SongPosition mixed_at[RING_BLOCKS]{};
    bool block_mixed[RING_BLOCKS]{};
};

Player player;

void note_position(int32_t block) {
    player.block_mixed[block] = song_get_position(player.song, &player.mixed_at[block]);
}

}  // namespace

extern "C" {

// Loads the module in `size` bytes at `data` in place of the one playing and starts it, through
// the page's output when `audible`, else for player_render. 0 when the module does not load
// (player_reason says why; what was playing goes on) or no output opens.
EMSCRIPTEN_KEEPALIVE int player_load(const uint8_t* data, int size, int audible) {
    Song* song = song_load_from_memory(data, size_t(size > 0 ? size : 0), &player.report);
    if (!song) return 0;
    song_free(player.song);
    player = Player{song, player.report, {}, {}};
    web_output_on_block(audible ? note_position : nullptr);
    return web_output_open(RATE, audible) && song_play(song);
}

// Why the last load failed ("" after one that loaded).
EMSCRIPTEN_KEEPALIVE const char* player_reason() { return player.report.reason; }

// What a module that loaded all the same was missing ("" when complete).
EMSCRIPTEN_KEEPALIVE const char* player_warning() { return player.report.warning; }

EMSCRIPTEN_KEEPALIVE const char* player_title() { return song_title(player.song); }

EMSCRIPTEN_KEEPALIVE int player_order_count() { return song_order_count(player.song); }

// The next `count` frames (16-bit stereo) into `frames`; -1 when no song is loaded for it.
EMSCRIPTEN_KEEPALIVE int player_render(int16_t* frames, int count) { return snd_render(frames, count); }

EMSCRIPTEN_KEEPALIVE void player_pause(int paused) { web_output_pause(paused != 0); }

// Goes to the start of order `order`, heard one ring (about 400 ms) later; 0 when out of range.
EMSCRIPTEN_KEEPALIVE int player_seek(int order) { return song_set_order(player.song, order); }

// What is heard now into `status`: order, row, milliseconds heard. 0 while nothing is heard yet.
EMSCRIPTEN_KEEPALIVE int player_heard(int32_t* status) {
    const int32_t block = web_output_playing_block();
    if (!player.song || !player.block_mixed[block]) return 0;
    status[0] = player.mixed_at[block].order;
    status[1] = player.mixed_at[block].row;
    status[2] = int32_t(web_output_frames_heard() * 1000 / RATE);
    return 1;
}

}  // extern "C"
