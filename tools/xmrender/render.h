// Renders a Song offline: the library's pull call (reel_player_render) on a player of its own,
// one mixing block after another, handed to the caller.
#pragma once

#include <reel/reel.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

constexpr int32_t DEFAULT_RATE = 44100;

// Songs and players that go with their scope.
struct FreeSong {
    void operator()(reel_song* song) const { reel_song_free(song); }
};
using SongPtr = std::unique_ptr<reel_song, FreeSong>;
struct ClosePlayer {
    void operator()(reel_player* player) const { reel_player_close(player); }
};
using PlayerPtr = std::unique_ptr<reel_player, ClosePlayer>;

// Whole blocks that hold `seconds` seconds at `rate`: ceil(seconds × rate ÷ block frames),
// computed exactly from the decimal text ("5", "2.5", ".25"). Nothing, and the reason in
// `reason`, when the text is not such a number, is 0, or asks for more than `max_blocks`
// (`limit_name` says what holds no more, as in "longer than a WAV file can hold").
std::optional<int64_t> blocks_for_seconds(const std::string& seconds, int32_t rate, int64_t max_blocks,
                                          const char* limit_name, std::string* reason);

// The first frame at or after the time `seconds` at `rate`: ceil(seconds × rate), read and
// computed exactly as blocks_for_seconds does, 0 included. Nothing, and the reason in `reason`,
// when the text is not such a number or is more than `max_seconds`.
std::optional<int64_t> frame_at_seconds(const std::string& seconds, int32_t rate, int64_t max_seconds,
                                        std::string* reason);

// Bytes of one frame of `format`: 4 for 16-bit stereo, 8 for float stereo, 2 for 16-bit mono.
int32_t frame_bytes(reel_format format);
// The channels of a frame of `format`.
int32_t frame_channels(reel_format format);

// The most blocks at `rate` that a WAV file of `format`'s frames can hold.
int64_t max_wav_blocks(int32_t rate, reel_format format);

// A gain in decibels written as a decimal number ("-6", "+3", "1.5"), from REEL_MIN_GAIN_DB to
// REEL_MAX_GAIN_DB; nothing otherwise.
std::optional<double> parse_decibels(const std::string& text);

// Pattern channels written as numbers from 1 separated by commas ("1,3,4"), each at most 256,
// the most a song has: the channels counted from 0. Nothing when the text is not such a list.
std::optional<std::vector<int32_t>> parse_channel_list(const std::string& text);

// What a listener sets: the player's gain and separation, and which of the song's channels are
// muted and soloed (counted from 0).
struct ListenerSettings {
    double gain_db = 0;
    int32_t separation = 100;
    std::vector<int32_t> muted;
    std::vector<int32_t> soloed;
};

struct RenderSettings {
    int32_t rate = DEFAULT_RATE;
    reel_format format = REEL_FORMAT_S16_STEREO;  // what the player renders
    int32_t start_order = 0;      // the order the song starts at (reel_song_set_position before the first block)
    int64_t start_frame = 0;      // when above 0, the render starts at the first block boundary at or after
                                  // this frame of the song (reel_song_seek); only with start order 0
    int64_t blocks = 0;           // blocks to render, or at most when until_song_end
    bool until_song_end = false;  // stop where the song ends by `end_rule`, at the first frame of that tick
    reel_end_rule end_rule{sizeof(reel_end_rule), 1, 0};
    ListenerSettings listener;
};

struct CommandLine;

// The options xmrender and xmlive share, read into `settings`: --rate first, then --start and
// --loops (xmrender reads its --format in between, and its --start-time after). The usage
// error's message when a value is not one, else empty.
std::string read_rate_option(const CommandLine& line, RenderSettings* settings);
std::string read_start_options(const CommandLine& line, RenderSettings* settings);

// Why `song` cannot start at order `start_order` ("no order 9: the song has 4"), or empty when it can.
std::string start_order_error(const reel_song* song, int32_t start_order);
// Why the listener's channels do not fit `song` ("--mute 9: no channel 9: the song has 8"), or
// empty when they do.
std::string channel_error(const reel_song* song, const ListenerSettings& listener);

// not_started: the player could not open or the song could not start there; watch_failed: the
// song-end watch ran out of memory, so the render stopped short of the song's end.
enum class RenderResult { finished, write_failed, not_started, watch_failed };

// Told before each block the number of blocks written so far (a progress line's figure).
using RenderProgress = std::function<void(int64_t blocks_written)>;
// Takes `count` frames in the settings' format (a block, or the song's last piece); false when it
// could not.
using BlockSink = std::function<bool(const void* frames, int32_t count)>;

// Starts `song`, in no player, in a pull player of its own at the settings' rate and format, with
// the listener's settings (then goes to the start order, or seeks the start frame) and hands
// `write` the frames reel_player_render
// gives, a block at a time, beginning with the first block after the start: `settings.blocks`
// whole blocks, or, until the song's end, up to the first frame of the tick at which it ends (the
// last piece shorter than a block, or nothing at all). The song keeps the end rule the render
// set (the settings' when until_song_end, else none) and its channels muted and soloed as the
// settings say, and is in no player again at the end.
// Nothing is written when it cannot start. Renders of different Songs may run on different
// threads at once.
RenderResult render_song(reel_song* song, const RenderSettings& settings, const BlockSink& write,
                         const RenderProgress& progress);
