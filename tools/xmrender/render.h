// Renders a Song offline: the library's pull call (snd_render) on a fresh Sound system, one
// mixing block after another, handed to the caller.
#pragma once

#include <reel/records.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "tools/song_end/song_end.h"

constexpr int32_t DEFAULT_RATE = 44100;

// Whole blocks that hold `seconds` seconds at `rate`: ceil(seconds × rate ÷ block frames),
// computed exactly from the decimal text ("5", "2.5", ".25"). Nothing, and the reason in
// `reason`, when the text is not such a number, is 0, or asks for more than `max_blocks`
// (`limit_name` says what holds no more, as in "longer than a WAV file can hold").
std::optional<int64_t> blocks_for_seconds(const std::string& seconds, int32_t rate, int64_t max_blocks,
                                          const char* limit_name, std::string* reason);

// The most blocks at `rate` that a WAV file of 16-bit stereo frames can hold.
int64_t max_wav_blocks(int32_t rate);

struct RenderSettings {
    int32_t rate = DEFAULT_RATE;
    int32_t start_order = 0;      // the order the song starts at (song_set_order before the first block)
    int64_t blocks = 0;           // blocks to render, or at most when until_song_end
    bool until_song_end = false;  // stop at the end of the block in which the song ends by `end_rule`
    SongEndRule end_rule;
};

struct CommandLine;

// The options xmrender and xmlive share, read into `settings`: --rate first, then --start and
// --loops (xmrender reads its --format in between). The usage error's message when a value is
// not one, else empty.
std::string read_rate_option(const CommandLine& line, RenderSettings* settings);
std::string read_start_options(const CommandLine& line, RenderSettings* settings);

// not_started: start_song_pull failed; watch_failed: the song-end watch ran out of memory, so
// the render stopped short of the song's end.
enum class RenderResult { finished, write_failed, not_started, watch_failed };

// Told before each block the number of blocks written so far (a progress line's figure).
using RenderProgress = std::function<void(int64_t blocks_written)>;
// Takes one block of `frames` interleaved stereo frames; false when it could not.
using BlockSink = std::function<bool(const int16_t* samples, int32_t frames)>;

// Starts `song` (song_play, then song_set_order for another start) on a fresh pull Sound system
// at the settings' rate and hands its blocks to `write`, beginning with the first block after
// the start. Closes the Sound system again at the end. Nothing is written when the song cannot
// start.
RenderResult render_song(Song* song, const RenderSettings& settings, const BlockSink& write,
                         const RenderProgress& progress);
