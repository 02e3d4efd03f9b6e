// Renders a Song to a WAV file offline: the Sound system's own block fill (snd_fill_block) on a
// fresh voice pool, with no thread and no device, one block after another into a WavWriter.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "song/song.h"
#include "tools/wav/wav_writer.h"

constexpr int32_t RENDER_RATE = 44100;
constexpr int32_t RENDER_BLOCK_FRAMES = 884;  // the Sound system's block at RENDER_RATE
// How long a song that never ends is rendered: one hour, in whole blocks.
constexpr int64_t SONG_END_LIMIT_BLOCKS = (3600LL * RENDER_RATE + RENDER_BLOCK_FRAMES - 1) / RENDER_BLOCK_FRAMES;

// Whole blocks that hold `seconds` seconds: ceil(seconds × RENDER_RATE ÷ RENDER_BLOCK_FRAMES),
// computed exactly from the decimal text ("5", "2.5", ".25"). Nothing, and the reason in
// `reason`, when the text is not such a number, is 0, or asks for more than a WAV file holds.
std::optional<int64_t> blocks_for_seconds(const std::string& seconds, std::string* reason);

// The most blocks a WAV file of 16-bit stereo frames can hold.
int64_t max_wav_blocks();

struct RenderLength {
    int64_t blocks;       // blocks to render, or at most when until_song_end
    bool until_song_end;  // stop at the end of the block in which the song ends (song_end.h)
};

enum class RenderResult { finished, write_failed, stopped };

// Asked before each block with the number of blocks written so far; false stops the render.
using RenderCheck = std::function<bool(int64_t blocks_written)>;

// Starts `song` (song_play) on a fresh voice pool at RENDER_RATE (snd_open_mixer) and appends
// each block to `wav` in the order snd_fill_block fills them, beginning with the first block
// after song_play. Stops and closes the Sound system again at the end. `wav` is left open:
// the caller finishes or abandons it.
RenderResult render_song(Song* song, RenderLength length, WavWriter& wav, const RenderCheck& keep_going);
