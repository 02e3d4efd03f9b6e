#include "tools/xmrender/render.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

#include "tools/cli/cli.h"
#include "tools/wav/wav_writer.h"

namespace {

constexpr int32_t MAX_CHANNELS = 256;
constexpr size_t MAX_DIGITS = 30;  // keeps the exact arithmetic inside 128 bits
constexpr int64_t MAX_LOOPS = 1000;

bool listed(const std::vector<int32_t>& channels, int32_t channel) {
    return std::find(channels.begin(), channels.end(), channel) != channels.end();
}

// Mutes and solos exactly the channels the listener names; false when the song refuses one.
bool set_channels(reel_song* song, const ListenerSettings& listener) {
    for (int32_t channel = 0; channel < reel_song_channel_count(song); ++channel) {
        if (reel_song_mute_channel(song, channel, listed(listener.muted, channel)) != REEL_OK ||
            reel_song_solo_channel(song, channel, listed(listener.soloed, channel)) != REEL_OK)
            return false;
    }
    return true;
}

// Opens a pull player at the settings' rate and format, with their gain and separation, with
// `song` started there by the end rule (or none) and its channels set, at its start order or
// sought to its start frame; null when any of that fails.
PlayerPtr start_song(reel_song* song, const RenderSettings& settings) {
    if (reel_song_set_end_rule(song, settings.until_song_end ? &settings.end_rule : nullptr) != REEL_OK ||
        !set_channels(song, settings.listener))
        return nullptr;
    reel_player_options options = reel_player_default_options(settings.rate);
    options.format = settings.format;
    PlayerPtr player(reel_player_open(&options, nullptr));
    if (!player || reel_player_set_gain(player.get(), settings.listener.gain_db) != REEL_OK ||
        reel_player_set_separation(player.get(), settings.listener.separation) != REEL_OK ||
        reel_player_play(player.get(), song) != REEL_OK)
        return nullptr;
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

int32_t frame_channels(reel_format format) { return format == REEL_FORMAT_S16_MONO ? 1 : 2; }

int32_t frame_bytes(reel_format format) { return frame_channels(format) * (format == REEL_FORMAT_F32_STEREO ? 4 : 2); }

int64_t max_wav_blocks(int32_t rate, reel_format format) {
    const WavSamples samples = format == REEL_FORMAT_F32_STEREO ? WavSamples::float32 : WavSamples::pcm16;
    return int64_t(wav_max_data_bytes(samples) / (uint64_t(reel_block_frames(rate)) * uint64_t(frame_bytes(format))));
}

std::optional<double> parse_decibels(const std::string& text) {
    // A sign, then decimal digits with a point at most: from_chars alone would take "inf", "nan"
    // and exponents.
    const bool negative = !text.empty() && text[0] == '-';
    const std::string number = text.substr(!text.empty() && (negative || text[0] == '+') ? 1 : 0);
    if (number.find_first_not_of("0123456789.") != std::string::npos ||
        number.find_first_of("0123456789") == std::string::npos || std::count(number.begin(), number.end(), '.') > 1)
        return std::nullopt;
    double magnitude = 0;
    const char* end = number.data() + number.size();
    const std::from_chars_result read = std::from_chars(number.data(), end, magnitude, std::chars_format::fixed);
    if (read.ec != std::errc() || read.ptr != end) return std::nullopt;
    const double decibels = negative ? -magnitude : magnitude;
    if (decibels < REEL_MIN_GAIN_DB || decibels > REEL_MAX_GAIN_DB) return std::nullopt;
    return decibels;
}

std::optional<std::vector<int32_t>> parse_channel_list(const std::string& text) {
    std::vector<int32_t> channels;
    for (size_t start = 0;;) {
        const size_t comma = std::min(text.find(',', start), text.size());
        const std::optional<int64_t> channel = parse_whole_number(text.substr(start, comma - start), 1, MAX_CHANNELS);
        if (!channel) return std::nullopt;
        channels.push_back(int32_t(*channel - 1));
        if (comma == text.size()) return channels;
        start = comma + 1;
    }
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

std::string channel_error(const reel_song* song, const ListenerSettings& listener) {
    const int32_t count = reel_song_channel_count(song);
    for (const auto& [option, channels] :
         {std::pair{"--mute", &listener.muted}, std::pair{"--solo", &listener.soloed}}) {
        for (int32_t channel : *channels) {
            if (channel >= count)
                return std::string(option) + " " + std::to_string(channel + 1) + ": no channel " +
                       std::to_string(channel + 1) + ": the song has " + std::to_string(count);
        }
    }
    return "";
}

RenderResult render_song(reel_song* song, const RenderSettings& settings, const BlockSink& write,
                         const RenderProgress& progress) {
    const int32_t block = reel_block_frames(settings.rate);
    std::vector<float> frames(2 * size_t(block));  // a block of the widest frames: two floats each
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
