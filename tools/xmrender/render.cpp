#include "tools/xmrender/render.h"

#include <cctype>
#include <vector>

#include "tools/xmrender/song_end.h"

namespace {

constexpr int32_t CHANNELS = 2;
constexpr int32_t BYTES_PER_FRAME = CHANNELS * 2;
constexpr size_t MAX_DIGITS = 30;  // keeps the exact arithmetic inside 128 bits

}  // namespace

int32_t render_block_frames() { return snd_block_frames(RENDER_RATE); }

int64_t song_end_limit_blocks() { return (3600LL * RENDER_RATE + render_block_frames() - 1) / render_block_frames(); }

int64_t max_wav_blocks() {
    return int64_t(WavWriter::MAX_DATA_BYTES / (uint64_t(render_block_frames()) * BYTES_PER_FRAME));
}

std::optional<int64_t> blocks_for_seconds(const std::string& seconds, std::string* reason) {
    // seconds = digits ÷ 10^decimals, so blocks = ceil(digits × rate ÷ (block × 10^decimals)).
    unsigned __int128 digits = 0;
    unsigned __int128 scale = 1;
    size_t digit_count = 0;
    bool point_seen = false;
    for (char c : seconds) {
        if (c == '.' && !point_seen) {
            point_seen = true;
        } else if (std::isdigit(static_cast<unsigned char>(c)) && ++digit_count <= MAX_DIGITS) {
            digits = digits * 10 + unsigned(c - '0');
            if (point_seen) scale *= 10;
        } else {
            *reason = digit_count > MAX_DIGITS ? "too many digits" : "not a decimal number of seconds";
            return std::nullopt;
        }
    }
    if (digits == 0) {
        *reason = digit_count == 0 ? "not a decimal number of seconds" : "must be more than 0";
        return std::nullopt;
    }
    const unsigned __int128 frames = digits * RENDER_RATE;
    const unsigned __int128 per_block = scale * uint32_t(render_block_frames());
    const unsigned __int128 blocks = (frames + per_block - 1) / per_block;
    if (blocks > uint64_t(max_wav_blocks())) {
        *reason = "longer than a WAV file can hold (" +
                  std::to_string(max_wav_blocks() * render_block_frames() / RENDER_RATE) + " seconds at most)";
        return std::nullopt;
    }
    return int64_t(blocks);
}

RenderResult render_song(Song* song, RenderLength length, WavWriter& wav, const RenderCheck& keep_going) {
    snd_open_pull(RENDER_RATE);
    song_play(song);
    if (length.until_song_end) song_end_watch(song);

    const int32_t block = render_block_frames();
    std::vector<int16_t> frames(2 * size_t(block));
    RenderResult result = RenderResult::finished;
    for (int64_t written = 0; written < length.blocks; ++written) {
        if (!keep_going(written)) {
            result = RenderResult::stopped;
            break;
        }
        snd_render(frames.data(), block);
        if (!wav.write(frames.data(), uint64_t(block))) {
            result = RenderResult::write_failed;
            break;
        }
        if (length.until_song_end && song_end_reached()) break;
    }

    song_end_unwatch(song);
    song_stop(song);
    snd_close();
    return result;
}
