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

// Opens a pull player at the settings' rate with `song` started there by the end rule (or none),
// at its start order or sought to its start frame; null when any of that fails.
PlayerPtr start_song(reel_song* song, const RenderSettings& settings) {
    if (reel_song_set_end_rule(song, settings.until_song_end ? &settings.end_rule : nullptr) != REEL_OK) return nullptr;
    const reel_player_options options = reel_player_default_options(settings.rate);
    PlayerPtr player(reel_player_open(&options, nullptr));
    if (!player || reel_player_play(player.get(), song) != REEL_OK) return nullptr;
    if ((settings.start_order > 0 && reel_song_set_position(song, settings.start_order, 0) != REEL_OK) ||
        (settings.start_frame > 0 && reel_song_seek(song, settings.start_frame) != REEL_OK))
        return nullptr;  // closing the player stops the song
    return player;
}

// Seconds as the exact fraction digits ÷ scale, read from decimal text ("5", "2.5", ".25", "7.").
struct DecimalSeconds {
    unsigned __int128 digits = 0;
    unsigned __int128 scale = 1;
};

std::optional<DecimalSeconds> read_decimal_seconds(const std::string& text, std::string* reason) {
    DecimalSeconds seconds;
    size_t digit_count = 0;
    bool point_seen = false;
    for (char c : text) {
        if (c == '.' && !point_seen) {
            point_seen = true;
        } else if (std::isdigit(static_cast<unsigned char>(c)) && ++digit_count <= MAX_DIGITS) {
            seconds.digits = seconds.digits * 10 + unsigned(c - '0');
            if (point_seen) seconds.scale *= 10;
        } else {
            *reason = digit_count > MAX_DIGITS ? "too many digits" : "not a decimal number of seconds";
            return std::nullopt;
        }
    }
    if (digit_count == 0) {
        *reason = "not a decimal number of seconds";
        return std::nullopt;
    }
    return seconds;
}

// ceil(seconds × rate ÷ unit_frames), exactly.
unsigned __int128 whole_units(const DecimalSeconds& seconds, int32_t rate, int32_t unit_frames) {
    const unsigned __int128 frames = seconds.digits * uint32_t(rate);
    const unsigned __int128 per_unit = seconds.scale * uint32_t(unit_frames);
    return (frames + per_unit - 1) / per_unit;
}

}  // namespace

int64_t max_wav_blocks(int32_t rate) {
    return int64_t(WavWriter::MAX_DATA_BYTES / (uint64_t(reel_block_frames(rate)) * BYTES_PER_FRAME));
}

std::optional<int64_t> blocks_for_seconds(const std::string& seconds, int32_t rate, int64_t max_blocks,
                                          const char* limit_name, std::string* reason) {
    const std::optional<DecimalSeconds> exact = read_decimal_seconds(seconds, reason);
    if (!exact) return std::nullopt;
    if (exact->digits == 0) {
        *reason = "must be more than 0";
        return std::nullopt;
    }
    const int32_t block = reel_block_frames(rate);
    const unsigned __int128 blocks = whole_units(*exact, rate, block);
    if (blocks > uint64_t(max_blocks)) {
        *reason = std::string(limit_name) + " (" + std::to_string(max_blocks * block / rate) + " seconds at most at " +
                  std::to_string(rate) + " Hz)";
        return std::nullopt;
    }
    return int64_t(blocks);
}

std::optional<int64_t> frame_at_seconds(const std::string& seconds, int32_t rate, int64_t max_seconds,
                                        std::string* reason) {
    const std::optional<DecimalSeconds> exact = read_decimal_seconds(seconds, reason);
    if (!exact) return std::nullopt;
    if (exact->digits > exact->scale * uint64_t(max_seconds)) {
        *reason = "more than " + std::to_string(max_seconds) + " seconds";
        return std::nullopt;
    }
    return int64_t(whole_units(*exact, rate, 1));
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
        // Fewer frames than asked only once the song has ended (a render without an end rule
        // never does), and none from then on.
        const int32_t rendered = reel_player_render(player.get(), frames.data(), block);
        if (rendered > 0 && !write(frames.data(), rendered)) return RenderResult::write_failed;
        if (rendered < block) break;
    }
    reel_end_state state{};
    reel_song_get_end_state(song, &state);
    return state.failed ? RenderResult::watch_failed : RenderResult::finished;
}
