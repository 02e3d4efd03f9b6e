#include "tools/xmrender/render.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/cli/cli.h"
#include "tools/wav/wav_writer.h"

namespace {

constexpr int32_t MAX_CHANNELS = 256;
constexpr size_t MAX_DIGITS = 30;  // of the seconds given as text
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

// Seconds read from decimal text ("5", "2.5", ".25", "7."): the whole seconds, none when they
// pass 64 bits (far beyond every limit), and the digits after the point.
struct DecimalSeconds {
    std::optional<uint64_t> whole = 0;
    std::string fraction;
};

// a × b + c, none when it passes 64 bits.
std::optional<uint64_t> multiply_add(uint64_t a, uint64_t b, uint64_t c) {
    if (b != 0 && a > (UINT64_MAX - c) / b) return std::nullopt;
    return a * b + c;
}

std::optional<DecimalSeconds> read_decimal_seconds(const std::string& text, std::string* reason) {
    DecimalSeconds seconds;
    size_t digit_count = 0;
    bool point_seen = false;
    for (char c : text) {
        if (c == '.' && !point_seen) {
            point_seen = true;
        } else if (std::isdigit(static_cast<unsigned char>(c)) && ++digit_count <= MAX_DIGITS) {
            if (point_seen)
                seconds.fraction += c;
            else if (seconds.whole)
                seconds.whole = multiply_add(*seconds.whole, 10, unsigned(c - '0'));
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

bool has_fraction(const DecimalSeconds& seconds) {
    return seconds.fraction.find_first_not_of('0') != std::string::npos;
}

// ceil(seconds × rate), exactly; none when it passes 64 bits. The fraction is multiplied digit by
// digit from the last, as on paper: every partial result stays below the rate, and a remainder
// dropped on the way means the product was not whole.
std::optional<uint64_t> whole_frames(const DecimalSeconds& seconds, int32_t rate) {
    uint64_t carried = 0;
    bool remainder = false;
    for (auto digit = seconds.fraction.rbegin(); digit != seconds.fraction.rend(); ++digit) {
        const uint64_t value = uint64_t(*digit - '0') * uint32_t(rate) + carried;
        remainder = remainder || value % 10 != 0;
        carried = value / 10;
    }
    if (!seconds.whole) return std::nullopt;
    return multiply_add(*seconds.whole, uint32_t(rate), carried + (remainder ? 1 : 0));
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
    if (exact->whole == 0 && !has_fraction(*exact)) {
        *reason = "must be more than 0";
        return std::nullopt;
    }
    const int32_t block = reel_block_frames(rate);
    // ceil(ceil(x) ÷ n) = ceil(x ÷ n): whole frames first, then whole blocks.
    const std::optional<uint64_t> frames = whole_frames(*exact, rate);
    const uint64_t blocks = frames ? *frames / uint32_t(block) + (*frames % uint32_t(block) != 0) : UINT64_MAX;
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
    const std::optional<uint64_t> frames = whole_frames(*exact, rate);
    if (!frames || *frames > uint64_t(INT64_MAX) || *exact->whole > uint64_t(max_seconds) ||
        (*exact->whole == uint64_t(max_seconds) && has_fraction(*exact))) {
        *reason = "more than " + std::to_string(max_seconds) + " seconds";
        return std::nullopt;
    }
    return int64_t(*frames);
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
