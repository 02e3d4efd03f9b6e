// Renders a Song to a WAV file offline: the library's pull call (snd_render) on a fresh Sound
// system, one mixing block after another into a WavWriter.
#pragma once

#include <reel/records.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "tools/wav/wav_writer.h"

constexpr int32_t RENDER_RATE = 44100;

// The Sound system's block at RENDER_RATE.
int32_t render_block_frames();
// How long a song that never ends is rendered: one hour, in whole blocks.
int64_t song_end_limit_blocks();

// Whole blocks that hold `seconds` seconds: ceil(seconds × RENDER_RATE ÷ block frames), computed
// exactly from the decimal text ("5", "2.5", ".25"). Nothing, and the reason in `reason`, when
// the text is not such a number, is 0, or asks for more than a WAV file holds.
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

// Starts `song` (song_play) on a fresh pull Sound system at RENDER_RATE and appends its blocks
// to `wav`, beginning with the first block after song_play. Closes the Sound system again at the
// end. `wav` is left open: the caller finishes or abandons it.
RenderResult render_song(Song* song, RenderLength length, WavWriter& wav, const RenderCheck& keep_going);
