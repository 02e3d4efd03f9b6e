// The module player's program (player.html): loads a module from bytes the page hands over,
// plays it in a pulled player of its own through the page's sound output, and tells the page
// what is heard; its test hook renders frames for the page to hash without opening any output.
#include <emscripten/emscripten.h>

#include <reel/reel.h>

#include "app/web_output.h"

namespace {

constexpr int32_t RATE = 44100;

// The page's one player: the exported calls below come from the page's script, which holds no
// handle of its own.
struct Page {
    reel_player* player = nullptr;
    reel_song* song = nullptr;
    reel_load_report report{};
    bool audible = false;
    // Where the song was when each block of the ring was mixed: what is heard while it plays.
    reel_position mixed_at[RING_BLOCKS]{};
    bool block_mixed[RING_BLOCKS]{};
};

Page page;

int32_t render(void* player, int16_t* frames, int32_t frame_count) {
    return reel_player_render(static_cast<reel_player*>(player), frames, frame_count);
}

void note_position(int32_t block) {
    page.block_mixed[block] = reel_song_get_position(page.song, &page.mixed_at[block]) == REEL_OK;
}

void close_page_player() {
    web_output_close();
    reel_player_close(page.player);
    reel_song_free(page.song);
    page = Page{};
}

// Starts `song` in a new player, through the page's output when `audible`.
bool start(reel_song* song, bool audible) {
    const reel_player_options options = reel_player_default_options(RATE);
    page.player = reel_player_open(&options, nullptr);
    page.song = song;
    if (!page.player || reel_player_play(page.player, song) != REEL_OK) return false;
    if (!audible) return true;
    web_output_on_block(note_position);
    page.audible = web_output_open(RATE, render, page.player);
    return page.audible;
}

}  // namespace

extern "C" {

// Loads the module in `size` bytes at `data` in place of the one playing and starts it, through
// the page's output when `audible`, else for player_render. 0 when the module does not load
// (player_reason says why; what was playing goes on) or no output opens.
EMSCRIPTEN_KEEPALIVE int player_load(const uint8_t* data, int size, int audible) {
    reel_load_report report;
    reel_song* song = reel_song_load_from_memory(data, size_t(size > 0 ? size : 0), &report);
    if (!song) {
        page.report = report;
        return 0;
    }
    close_page_player();
    page.report = report;
    return start(song, audible != 0);
}

// Why the last load failed ("" after one that loaded).
EMSCRIPTEN_KEEPALIVE const char* player_reason() { return page.report.reason; }

// What a module that loaded all the same was missing ("" when complete).
EMSCRIPTEN_KEEPALIVE const char* player_warning() { return page.report.warning; }

EMSCRIPTEN_KEEPALIVE const char* player_title() { return reel_song_title(page.song); }

EMSCRIPTEN_KEEPALIVE int player_order_count() { return reel_song_order_count(page.song); }

// The next `count` frames (16-bit stereo) into `frames`; negative when no module is loaded for it.
EMSCRIPTEN_KEEPALIVE int player_render(int16_t* frames, int count) {
    return reel_player_render(page.player, frames, count);
}

EMSCRIPTEN_KEEPALIVE void player_pause(int paused) { web_output_pause(paused != 0); }

// Goes to the start of order `order`, heard one ring (about 400 ms) later; 0 when out of range.
EMSCRIPTEN_KEEPALIVE int player_seek(int order) { return reel_song_set_position(page.song, order, 0) == REEL_OK; }

// What is heard now into `status`: order, row, milliseconds heard. 0 while nothing is heard yet.
EMSCRIPTEN_KEEPALIVE int player_heard(int32_t* status) {
    const int32_t block = web_output_playing_block();
    if (!page.audible || !page.block_mixed[block]) return 0;
    status[0] = page.mixed_at[block].order;
    status[1] = page.mixed_at[block].row;
    status[2] = int32_t(web_output_frames_heard() * 1000 / RATE);
    return 1;
}

}  // extern "C"
