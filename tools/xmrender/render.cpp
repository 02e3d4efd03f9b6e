#include "tools/xmrender/render.h"

#include <cctype>
#include <vector>

#include "tools/cli/cli.h"
#include "tools/wav/wav_writer.h"

namespace {

constexpr int32_t CHANNELS = 2;
constexpr int32_t BYTES_PER_FRAME = CHANNELS * 2;
constexpr size_t MAX_DIGITS = 30;  // keeps the exact arithmetic inside 128 bits
constexpr int64_t MAX_LOOPS = 1000;

// Opens a pull player at the settings' rate with `song` started at its start order and watched
// by the end rule when the render stops at the song's end; null when any of that fails.
PlayerPtr start_song(reel_song* song, const RenderSettings& settings) {
    const reel_player_options options = reel_player_default_options(settings.rate);
    PlayerPtr player(reel_player_open(&options, nullptr));
    if (!player || reel_player_play(player.get(), song) != REEL_OK) return nullptr;
    if ((settings.start_order > 0 && reel_song_set_order(song, settings.start_order) != REEL_OK) ||
        (settings.until_song_end && reel_song_watch_end(song, &settings.end_rule) != REEL_OK))
        return nullptr;  // closing the player stops the song
    return player;
}

}  // namespace

int64_t max_wav_blocks(int32_t rate) {
    return int64_t(WavWriter::MAX_DATA_BYTES / (uint64_t(reel_block_frames(rate)) * BYTES_PER_FRAME));
}

std::optional<int64_t> blocks_for_seconds(const std::string& seconds, int32_t rate, int64_t max_blocks,
                                          const char* limit_name, std::string* reason) {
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
    const int32_t block = reel_block_frames(rate);
    const unsigned __int128 frames = digits * uint32_t(rate);
    const unsigned __int128 per_block = scale * uint32_t(block);
    const unsigned __int128 blocks = (frames + per_block - 1) / per_block;
    if (blocks > uint64_t(max_blocks)) {
        *reason = std::string(limit_name) + " (" + std::to_string(max_blocks * block / rate) + " seconds at most at " +
                  std::to_string(rate) + " Hz)";
        return std::nullopt;
    }
    return int64_t(blocks);
}

std::string read_rate_option(const CommandLine& line, RenderSettings* settings) {
    if (const std::string* rate = line.value("rate")) {
        const std::optional<int64_t> hz = parse_whole_number(*rate, REEL_MIN_RATE, REEL_MAX_RATE);
        if (!hz) return "--rate " + *rate + ": not a whole number from 8000 to 96000";
        settings->rate = int32_t(*hz);
    }
    return "";
}

std::string read_start_options(const CommandLine& line, RenderSettings* settings) {
    if (const std::string* start = line.value("start")) {
        const std::optional<int64_t> order = parse_whole_number(*start, 0, 255);
        if (!order) return "--start " + *start + ": not an order from 0 to 255";
        settings->start_order = int32_t(*order);
    }
    if (const std::string* loops = line.value("loops")) {
        const std::optional<int64_t> plays = parse_whole_number(*loops, 1, MAX_LOOPS);
        if (!plays) return "--loops " + *loops + ": not a whole number from 1 to 1000";
        settings->end_rule.plays = int32_t(*plays);
    }
    return "";
}

std::string start_order_error(const reel_song* song, int32_t start_order) {
    const int32_t orders = reel_song_order_count(song);
    if (start_order < orders) return "";
    return "no order " + std::to_string(start_order) + ": the song has " + std::to_string(orders);
}

RenderResult render_song(reel_song* song, const RenderSettings& settings, const BlockSink& write,
                         const RenderProgress& progress) {
    const int32_t block = reel_block_frames(settings.rate);
    std::vector<int16_t> frames(2 * size_t(block));
    const PlayerPtr player = start_song(song, settings);
    if (!player) return RenderResult::not_started;

    for (int64_t written = 0; written < settings.blocks; ++written) {
        progress(written);
        reel_player_render(player.get(), frames.data(), block);
        if (!write(frames.data(), block)) return RenderResult::write_failed;
        if (settings.until_song_end) {
            reel_end_state state{};
            reel_song_get_end_state(song, &state);
            if (state.failed) return RenderResult::watch_failed;
            if (state.ended) break;
        }
    }
    return RenderResult::finished;
}
