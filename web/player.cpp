// The module player's program (player.html): loads a module from bytes the page hands over,
// plays it in a pulled player of its own through the page's sound output, and tells the page
// what is heard: the song's time, order and row, its end and its channels' levels, each as the
// ring block the output plays now was mixed. Its test hook renders frames for the page to hash
// without opening any output. Times cross to the page in milliseconds of song time.
#include <emscripten/emscripten.h>

#include <reel/reel.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "app/web_output.h"

namespace {

constexpr int32_t RATE = 44100;

// What the page shows at the end of a song.
enum EndMode : int32_t { END_ONCE = 0, END_LOOP = 1 };

// A ring block as it was mixed: what is heard while the output plays it.
struct BlockRecord {
    bool mixed = false;
    int64_t song_frame = 0;  // the song's time at the block's first frame
    int32_t frames = 0;      // frames of sound in it: fewer than a block where the song ended
    int32_t seek_count = 0;  // the seeks asked for before it was mixed
    reel_position position{};
};

// The page's one player: the exported calls below come from the page's script, which holds no
// handle of its own.
struct Page {
    reel_player* player = nullptr;
    reel_song* song = nullptr;
    reel_load_report report{};
    bool audible = false;
    int32_t block_frames = 0;
    reel_song_length length{};
    int64_t loop_start_frame = 0;  // where a looping song's time goes back to at its end
    int32_t seek_count = 0;
    int64_t seek_frame = 0;  // the last seek's aim, shown until it is heard
    BlockRecord next_block;  // the block being rendered, until the output says where it went
    BlockRecord blocks[RING_BLOCKS];
    std::vector<float> levels[RING_BLOCKS];  // each channel's peak in each block
};

Page page;

// What the visitor set, kept from song to song.
struct Settings {
    int32_t end_mode = END_ONCE;
    double gain_db = 0.0;
};

Settings settings;

int64_t song_frame_now() {
    reel_song_time time{};
    time.size = sizeof time;
    return reel_song_get_time(page.song, &time) == REEL_OK ? time.frames : 0;
}

// Renders a whole block: after the song's end the rest is silence, not what the ring held before.
int32_t render(void* player, int16_t* frames, int32_t frame_count) {
    page.next_block.song_frame = song_frame_now();
    page.next_block.seek_count = page.seek_count;
    reel_song_get_position(page.song, &page.next_block.position);
    const int32_t rendered = std::max(reel_player_render(static_cast<reel_player*>(player), frames, frame_count), 0);
    std::fill(frames + 2 * rendered, frames + 2 * frame_count, int16_t(0));
    page.next_block.frames = rendered;
    return frame_count;
}

void note_block(int32_t block) {
    page.blocks[block] = page.next_block;
    page.blocks[block].mixed = true;
    std::vector<float>& levels = page.levels[block];
    levels.resize(size_t(reel_song_channel_count(page.song)));
    for (size_t channel = 0; channel < levels.size(); ++channel) {
        reel_channel_state state{};
        state.size = sizeof state;
        reel_song_get_channel_state(page.song, int32_t(channel), &state);
        levels[channel] = state.level;
    }
}

void close_page_player() {
    web_output_close();
    reel_player_close(page.player);
    reel_song_free(page.song);
    page = Page{};
}

void apply_end_mode() {
    const reel_end_rule once{sizeof once, 1, 0};
    reel_song_set_end_rule(page.song, settings.end_mode == END_LOOP ? nullptr : &once);
}

// Measures one play of the song: its length, and where a looping song's time goes back to at its
// end (exact when its loop point is the start of an order).
void measure_length() {
    const reel_end_rule once{sizeof once, 1, 0};
    if (reel_song_measure(page.song, RATE, 0, &once, &page.length) != REEL_OK) page.length = {0, true, -1, 0};
    reel_song_length loop{};
    if (page.length.loop_order >= 0 &&
        reel_song_measure(page.song, RATE, page.length.loop_order, &once, &loop) == REEL_OK)
        page.loop_start_frame = std::max<int64_t>(page.length.frames - loop.frames, 0);
}

// A looping song's time counts on past its length: shown, it goes round its loop.
int64_t shown_frame(int64_t frame) {
    const int64_t loop_frames = page.length.frames - page.loop_start_frame;
    if (settings.end_mode != END_LOOP || page.length.endless || loop_frames <= 0 || frame < page.length.frames)
        return frame;
    return page.loop_start_frame + (frame - page.length.frames) % loop_frames;
}

int32_t milliseconds(int64_t frames) { return int32_t(frames * 1000 / RATE); }

// What player_load answers.
enum LoadResult : int32_t { NOT_LOADED = 0, PLAYING = 1, NO_OUTPUT = 2 };

// Starts `song` in a new player, through the page's output when `audible`.
LoadResult start(reel_song* song, bool audible) {
    const reel_player_options options = reel_player_default_options(RATE);
    reel_error error = REEL_OK;
    page.player = reel_player_open(&options, &error);
    page.song = song;
    page.block_frames = reel_block_frames(RATE);
    if (page.player) error = reel_player_play(page.player, song);
    if (error != REEL_OK) {
        std::snprintf(page.report.reason, sizeof page.report.reason, "%s", reel_error_text(error));
        return NOT_LOADED;
    }
    if (!audible) return PLAYING;
    apply_end_mode();
    measure_length();
    reel_player_set_gain(page.player, settings.gain_db);
    reel_player_measure_levels(page.player, true);
    web_output_on_block(note_block);
    page.audible = web_output_open(RATE, render, page.player);
    return page.audible ? PLAYING : NO_OUTPUT;
}

}  // namespace

extern "C" {

// Loads the module in `size` bytes at `data` in place of the one playing and starts it, through
// the page's output when `audible`, else for player_render. A LoadResult: NOT_LOADED when the
// module does not load (player_reason says why; what was playing goes on) or cannot start,
// NO_OUTPUT when it loaded but no output opens (its names can still be read).
EMSCRIPTEN_KEEPALIVE int player_load(const uint8_t* data, int size, int audible) {
    reel_load_report report;
    reel_song* song = reel_song_load_from_memory(data, size_t(size > 0 ? size : 0), &report);
    if (!song) {
        page.report = report;
        return NOT_LOADED;
    }
    close_page_player();
    page.report = report;
    return start(song, audible != 0);
}

// Why the last load failed ("" after one that loaded).
EMSCRIPTEN_KEEPALIVE const char* player_reason() { return page.report.reason; }

// What a module that loaded all the same was missing ("" when complete).
EMSCRIPTEN_KEEPALIVE const char* player_warning() { return page.report.warning; }

// The names, as stored: the page shows their bytes by its own rule.
EMSCRIPTEN_KEEPALIVE const char* player_title() { return reel_song_title(page.song); }

EMSCRIPTEN_KEEPALIVE int player_instrument_count() { return reel_song_instrument_count(page.song); }

EMSCRIPTEN_KEEPALIVE const char* player_instrument_name(int instrument) {
    return reel_song_instrument_name(page.song, instrument);
}

EMSCRIPTEN_KEEPALIVE int player_sample_count(int instrument) { return reel_song_sample_count(page.song, instrument); }

EMSCRIPTEN_KEEPALIVE const char* player_sample_name(int instrument, int sample) {
    reel_sample_info info;
    return reel_song_sample_info(page.song, instrument, sample, &info) == REEL_OK ? info.name : "";
}

EMSCRIPTEN_KEEPALIVE int player_order_count() { return reel_song_order_count(page.song); }

EMSCRIPTEN_KEEPALIVE int player_channel_count() { return reel_song_channel_count(page.song); }

// The next `count` frames (16-bit stereo) into `frames`; negative when no module is loaded for it.
EMSCRIPTEN_KEEPALIVE int player_render(int16_t* frames, int count) {
    return reel_player_render(page.player, frames, count);
}

EMSCRIPTEN_KEEPALIVE void player_pause(int paused) { web_output_pause(paused != 0); }

// How the song ends: 0 once (then it stays silent), 1 never (it loops).
EMSCRIPTEN_KEEPALIVE void player_set_end_mode(int mode) {
    settings.end_mode = mode == END_LOOP ? END_LOOP : END_ONCE;
    if (page.audible) apply_end_mode();
}

// The measured length of one play in milliseconds; -1 when it does not end within an hour.
EMSCRIPTEN_KEEPALIVE int player_length() { return page.length.endless ? -1 : milliseconds(page.length.frames); }

// The volume in percent (0..100) as the player's gain: 100 is 0 dB, which leaves the mix exact.
EMSCRIPTEN_KEEPALIVE void player_set_volume(int percent) {
    const double decibels = percent >= 100 ? 0.0 : percent <= 0 ? REEL_MIN_GAIN_DB : 40.0 * std::log10(percent / 100.0);
    settings.gain_db = std::max(decibels, REEL_MIN_GAIN_DB);
    if (page.audible) reel_player_set_gain(page.player, settings.gain_db);
}

// Goes to the song's time `milliseconds` (a looping song's within its first play), heard one
// ring (about 400 ms) later; 0 when no song plays.
EMSCRIPTEN_KEEPALIVE int player_seek(int milliseconds) {
    int64_t frame = int64_t(std::max(milliseconds, 0)) * RATE / 1000;
    if (!page.length.endless) frame = std::min(frame, page.length.frames);
    if (reel_song_seek(page.song, frame) != REEL_OK) return 0;
    ++page.seek_count;
    page.seek_frame = frame;
    return 1;
}

// What is heard now into `status`: the song's time in milliseconds, order, row, and 1 once its
// end is heard. The time is a seek's aim from the seek until it is heard, so that seeks in a row
// go on from each other. 0 while nothing is heard yet.
EMSCRIPTEN_KEEPALIVE int player_heard(int32_t* status) {
    const BlockRecord& block = page.blocks[web_output_playing_block()];
    if (!page.audible || !block.mixed) return 0;
    const int32_t into_block = int32_t(web_output_frames_heard() % uint64_t(page.block_frames));
    const bool sought = block.seek_count != page.seek_count;
    const int64_t frame = sought ? page.seek_frame : block.song_frame + std::min(into_block, block.frames);
    status[0] = milliseconds(shown_frame(frame));
    status[1] = block.position.order;
    status[2] = block.position.row;
    status[3] = !sought && block.frames < page.block_frames && into_block >= block.frames;
    return 1;
}

// The level of channel `channel` (0..1) in what is heard now.
EMSCRIPTEN_KEEPALIVE float player_level(int channel) {
    const std::vector<float>& levels = page.levels[web_output_playing_block()];
    if (!page.audible || channel < 0 || size_t(channel) >= levels.size()) return 0.0f;
    return std::min(levels[size_t(channel)], 1.0f);
}

}  // extern "C"
