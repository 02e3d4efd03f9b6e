// xmlive: plays XM modules live through reel's own threaded output (a player's mixing thread and
// ring, on SDL2 audio), one after another. On a terminal it shows a status line and a line of
// channel meters, and takes keys; elsewhere it just plays.
//
// Each module starts in a pull player that is then reopened with the device and its mixing
// thread: the Song is already started, at its start order, so the thread's first block is the
// song's first, as in a render. Its end rule silences it from the tick at which it ends; xmlive
// moves on once the player's time says that the end has been heard.
#include <reel/reel.h>
#include <reel/sdl_output.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/cli/cli.h"
#include "tools/module_text/module_text.h"
#include "tools/stop_signal/stop_signal.h"
#include "tools/xmlive/terminal.h"
#include "tools/xmrender/render.h"

namespace {

constexpr char TOOL[] = "xmlive";
constexpr char HELP[] =
    "Usage: xmlive [OPTION]... FILE...\n"
    "Play Extended Modules (XM) live, one after another, through reel's own mixing thread on\n"
    "SDL2 audio (the SDL_AUDIODRIVER environment variable chooses the driver).\n"
    "\n"
    "Options:\n"
    "      --seconds=S    play each module for S seconds (decimal), whether or not it ends\n"
    "      --loops=N      play each song N times (default 1): its loop point's part N-1 times more\n"
    "      --start=ORDER  start at order ORDER of the song's order table (default 0)\n"
    "      --rate=HZ      mix at HZ frames per second, 8000 to 96000 (default 44100)\n"
    "      --verbose      tell what plays, and the blocks the output device played late\n"
    "  -h, --help         display this help and exit\n"
    "      --version      output version information and exit\n"
    "\n"
    "A song ends at the first row that plays again other than through a pattern loop, as xmrender\n"
    "renders it; --seconds, when given, wins over that.\n"
    "\n"
    "On a terminal one status line shows the file, the title, the time, order, pattern and row\n"
    "being heard, the whole time, the speed and BPM, the voices playing and the gain. Below it a\n"
    "meter for each pattern channel, in groups of four, as many as the terminal's width holds: a\n"
    "bar for the peak of what the channel adds to the mix heard now, a step higher every 6 dB from\n"
    "-48 dB to -6 dB, a dot when it adds nothing, a cross when it is muted.\n"
    "\n"
    "Keys: space pauses and resumes; left and right arrows go to the start of the previous and next\n"
    "order; [ and ] go 10 seconds back and forward from what is heard (back no further than the\n"
    "start); 1 to 9 and 0 mute and unmute channels 1 to 10 (the next file starts with every channel\n"
    "heard); + (or =) and - raise and lower the gain by 3 dB, from -100 to +24 dB, kept from file\n"
    "to file; n and p go to the next and previous file; q or Escape quits. What was mixed ahead\n"
    "(about 400 ms) plays before a key is heard. When standard input or standard error is not a\n"
    "terminal there is no status and there are no keys. Ctrl-Z gives the terminal back as it was\n"
    "until xmlive is continued in the foreground (fg), where its keys work again.\n"
    "\n"
    "Exit status: 0 when every module played, 1 when one could not be loaded (the next is played)\n"
    "or the audio output could not be opened, 2 for bad usage. A signal that would end it (SIGINT,\n"
    "SIGTERM, SIGHUP, SIGQUIT and the like) ends it by that signal, the terminal as it was.\n";

constexpr int64_t MAX_SECONDS_BLOCKS = 24 * 3600 * 50;  // a day of 20 ms blocks
constexpr int POLL_MS = 50;
constexpr int ESCAPE_WAIT_MS = 40;
constexpr int32_t BYTES_PER_FRAME = 4;
constexpr int64_t SEEK_SECONDS = 10;
constexpr double GAIN_STEP_DB = 3;
constexpr size_t MAX_LEVEL_SNAPSHOTS = 64;  // 3 s of polls: far more than the ring holds
constexpr int32_t CHANNELS_PER_GROUP = 4;

struct Options {
    RenderSettings render;  // its rate, start order and end rule
    bool verbose = false;
};

// The SDL2 device, watched: the ring's size, for --verbose.
struct WatchedOutput {
    const reel_output_device* device = nullptr;
    void* handle = nullptr;
    uint32_t ring_bytes = 0;
};

WatchedOutput watched;

void* open_watched(void* context, int32_t rate, const int16_t* ring, uint32_t ring_bytes) {
    auto* output = static_cast<WatchedOutput*>(context);
    output->handle = output->device->open(output->device->context, rate, ring, ring_bytes);
    output->ring_bytes = ring_bytes;
    return output->handle ? output : nullptr;
}

uint64_t watched_position(void* handle) {
    auto* output = static_cast<WatchedOutput*>(handle);
    return output->device->position(output->handle);
}

void close_watched(void* handle) {
    auto* output = static_cast<WatchedOutput*>(handle);
    output->device->close(output->handle);
    output->handle = nullptr;
}

bool raise_watched_priority(void* context) {
    const reel_output_device* device = static_cast<WatchedOutput*>(context)->device;
    return device->raise_thread_priority && device->raise_thread_priority(device->context);
}

const reel_output_device watched_device{sizeof(reel_output_device), open_watched, watched_position, close_watched,
                                        raise_watched_priority,     &watched};

enum class After { next_file, previous_file, quit, no_output };

reel_song_time song_time(const reel_song* song) {
    reel_song_time time{sizeof time, 0, 0, -1, -1};
    reel_song_get_time(song, &time);
    return time;
}

// What a channel's meter shows: a bar from the lowest (-48 dB) to the highest (-6 dB and up) in
// steps of 6 dB, a dot for silence, a cross for a channel not heard.
const char* meter_glyph(float level, bool heard) {
    static constexpr const char* BARS[] = {"\u2581", "\u2582", "\u2583", "\u2584",
                                           "\u2585", "\u2586", "\u2587", "\u2588"};
    if (!heard) return "\u00d7";
    if (!(level > 0)) return "\u00b7";
    const double decibels = 20 * std::log10(double(level));
    return BARS[std::clamp(int(std::floor((decibels + 48) / 6)), 0, 7)];
}

std::string gain_text(double decibels) {
    char text[32];
    std::snprintf(text, sizeof text, decibels == 0 ? "%.0f dB" : "%+.0f dB", decibels);
    return text;
}

// The channels' levels as one block left them: mixed up to output frame `mixed_to`.
struct LevelSnapshot {
    int64_t mixed_to = 0;
    std::vector<float> levels;
};

class Player {
public:
    Player(const Options& options, bool interactive)
        : options_(options), interactive_(interactive), status_(interactive) {}

    // Plays one file; what to do next. A file that cannot be played is reported and counted.
    After play(const std::string& path);
    bool any_failed() const { return any_failed_; }
    // Before any other line on standard error.
    void clear_status() { status_.clear(); }
    void report(const std::string& path, const std::string& message) {
        status_.clear();
        std::fprintf(stderr, "%s: %s: %s\n", TOOL, path.c_str(), message.c_str());
    }

private:
    After play_song(const std::string& path, reel_song* song, const reel_song_length& length);
    std::string status_text(const std::string& path, reel_song* song, reel_player* player,
                            std::optional<int64_t> end_time, bool paused) const;
    std::string meter_text(const reel_song* song, const reel_player* player);
    void change_gain(reel_player* player, double step);

    const Options& options_;
    bool interactive_;
    StatusLine status_;
    KeyDecoder keys_;
    bool any_failed_ = false;
    bool output_described_ = false;
    double gain_db_ = 0;                // kept from file to file
    std::deque<LevelSnapshot> levels_;  // the newest last; the song's, from the block heard now on
};

void Player::change_gain(reel_player* player, double step) {
    gain_db_ = std::clamp(gain_db_ + step, REEL_MIN_GAIN_DB, REEL_MAX_GAIN_DB);
    reel_player_set_gain(player, gain_db_);
}

// The channel states are those of the last block mixed, about a ring ahead of what is heard:
// their levels wait in `levels_` until the block is heard; whether a channel is heard is shown at
// once, as a key changes it.
std::string Player::meter_text(const reel_song* song, const reel_player* player) {
    const int32_t count = reel_song_channel_count(song);
    const int room = status_.width();
    int32_t shown = 0;
    while (shown < count && (shown + 1) + shown / CHANNELS_PER_GROUP <= room) ++shown;

    reel_player_time time{sizeof time, 0, 0, -1};
    reel_player_get_time(player, &time);
    LevelSnapshot now{time.rendered, std::vector<float>(size_t(shown))};
    std::vector<bool> heard(static_cast<size_t>(shown));
    for (int32_t channel = 0; channel < shown; ++channel) {
        reel_channel_state state{};
        state.size = sizeof state;
        reel_song_get_channel_state(song, channel, &state);
        now.levels[size_t(channel)] = state.level;
        heard[size_t(channel)] = state.heard;
    }
    if (levels_.size() == MAX_LEVEL_SNAPSHOTS) levels_.pop_front();
    levels_.push_back(std::move(now));
    // A block is heard from its first frame, a block before the frame it was mixed up to.
    const int64_t block = reel_block_frames(options_.render.rate);
    const auto heard_now = [&](const LevelSnapshot& snapshot) { return snapshot.mixed_to - block <= time.heard; };
    while (levels_.size() > 1 && heard_now(levels_[1])) levels_.pop_front();
    const std::vector<float>* levels = heard_now(levels_.front()) ? &levels_.front().levels : nullptr;

    std::string text;
    for (int32_t channel = 0; channel < shown; ++channel) {
        if (channel > 0 && channel % CHANNELS_PER_GROUP == 0) text += ' ';
        const float level = levels && size_t(channel) < levels->size() ? (*levels)[size_t(channel)] : 0.0f;
        text += meter_glyph(level, heard[size_t(channel)]);
    }
    return text;
}

After Player::play(const std::string& path) {
    std::string reason;
    const std::optional<std::vector<uint8_t>> bytes = read_input(path, &reason);
    reel_load_report load{};
    const SongPtr song(bytes ? reel_song_load_from_memory(bytes->data(), bytes->size(), &load) : nullptr);
    if (!song) {
        report(path, bytes ? load.reason : reason);
        any_failed_ = true;
        return After::next_file;
    }
    if (load.warning[0] != '\0') report(path, std::string("warning: ") + load.warning);
    if (const std::string error = start_order_error(song.get(), options_.render.start_order); !error.empty()) {
        report(path, error);
        any_failed_ = true;
        return After::next_file;
    }
    reel_song_length length{};
    if (reel_song_measure(song.get(), options_.render.rate, options_.render.start_order, &options_.render.end_rule,
                          &length) != REEL_OK) {
        report(path, "cannot play the song to find its length");
        any_failed_ = true;
        return After::next_file;
    }
    return play_song(path, song.get(), length);
}

After Player::play_song(const std::string& path, reel_song* song, const reel_song_length& length) {
    const reel_player_options pull = reel_player_default_options(options_.render.rate);
    PlayerPtr player(reel_player_open(&pull, nullptr));
    if (!player || reel_song_set_end_rule(song, &options_.render.end_rule) != REEL_OK ||
        reel_player_play(player.get(), song) != REEL_OK ||
        (options_.render.start_order > 0 && reel_song_set_position(song, options_.render.start_order, 0) != REEL_OK)) {
        report(path, "cannot start the song");
        any_failed_ = true;
        return After::next_file;
    }
    watched.device = reel_sdl_output_device();
    reel_player_options threaded = pull;
    threaded.device = &watched_device;
    if (reel_player_reopen(player.get(), &threaded) != REEL_OK) {
        status_.clear();
        std::fprintf(stderr, "%s: cannot open the audio output at %d Hz\n", TOOL, options_.render.rate);
        return After::no_output;
    }
    reel_player_set_gain(player.get(), gain_db_);
    // Measuring mixes every voice twice: only for the meters.
    if (interactive_) reel_player_measure_levels(player.get(), true);
    levels_.clear();
    std::vector<bool> muted(size_t(reel_song_channel_count(song)));
    if (options_.verbose) {
        status_.clear();
        if (!output_described_) {
            const int32_t block = reel_block_frames(options_.render.rate);
            std::fprintf(stderr, "%s: output: %d Hz, a ring of %u blocks of %d frames\n", TOOL, options_.render.rate,
                         watched.ring_bytes / uint32_t(block * BYTES_PER_FRAME), block);
            output_described_ = true;
        }
        std::fprintf(stderr, "%s: playing %s: \"%s\" (%s), %s\n", TOOL, path.c_str(),
                     displayed_name(reel_song_title(song)).c_str(), displayed_name(reel_song_tracker(song)).c_str(),
                     length.endless ? "no end" : clock_time(length.frames, options_.render.rate).c_str());
    }

    // The status line shows the song's time, which a start order puts where a play from the
    // start reaches it; the end comes a play's length later.
    const int64_t start_time = song_time(song).frames;
    std::optional<int64_t> end_time;
    if (options_.render.end_rule.frame_limit > 0)
        end_time = start_time + options_.render.end_rule.frame_limit;
    else if (!length.endless)
        end_time = start_time + length.frames;

    const auto ended = [&] {
        reel_end_state state{};
        reel_song_get_end_state(song, &state);
        return state.ended;
    };
    // What the device has played goes through the system's own buffer before it is heard: the
    // end is left to play out for a little longer.
    const int64_t system_buffer_frames = options_.render.rate / 10;
    const int64_t seek_step = SEEK_SECONDS * options_.render.rate;
    After after = After::next_file;
    bool paused = false;
    for (;;) {
        if (stop_signal() != 0) break;
        reel_player_time time{sizeof time, 0, 0, -1};
        reel_player_get_time(player.get(), &time);
        if (time.end >= 0 && time.heard >= time.end + system_buffer_frames) break;
        if (interactive_)
            status_.show({status_text(path, song, player.get(), end_time, paused), meter_text(song, player.get())});

        std::vector<Key> pressed;
        if (interactive_) {
            const std::string bytes = read_keys(keys_.escape_pending() ? ESCAPE_WAIT_MS : POLL_MS);
            pressed = bytes.empty() && keys_.escape_pending() ? keys_.timeout() : keys_.feed(bytes);
        } else {
            const timespec pause{0, POLL_MS * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
        bool leave = false;
        for (Key key : pressed) {
            if (key.action == Action::quit || key.action == Action::next_file || key.action == Action::previous_file) {
                after = key.action == Action::quit        ? After::quit
                        : key.action == Action::next_file ? After::next_file
                                                          : After::previous_file;
                leave = true;
                break;
            }
            if (key.action == Action::louder || key.action == Action::quieter) {
                change_gain(player.get(), key.action == Action::louder ? GAIN_STEP_DB : -GAIN_STEP_DB);
                continue;
            }
            if (key.action == Action::toggle_channel) {
                if (size_t(key.channel) < muted.size()) {
                    muted[size_t(key.channel)] = !muted[size_t(key.channel)];
                    reel_song_mute_channel(song, key.channel, muted[size_t(key.channel)]);
                }
                continue;
            }
            if (ended()) continue;  // silent from its end: only the rest of the ring is left to hear
            const reel_song_time heard = song_time(song);
            if (key.action == Action::pause) {
                paused = !paused;
                reel_song_pause(song, paused);
            } else if (key.action == Action::seek_back || key.action == Action::seek_forward) {
                // Until a new play (a seek's) is heard, the place it starts from stands for it.
                const int64_t from = heard.heard_order >= 0 ? heard.heard_frames : heard.frames;
                const int64_t step = key.action == Action::seek_forward ? seek_step : -seek_step;
                reel_song_seek(song, std::max<int64_t>(0, from + step));
                if (paused) reel_song_pause(song, true);  // a seek starts the song over, playing
            } else {
                reel_position position{};
                reel_song_get_position(song, &position);
                const int32_t from = heard.heard_order >= 0 ? heard.heard_order : position.order;
                const int32_t order = key.action == Action::next_order ? from + 1 : from - 1;
                if (order >= 0 && order < reel_song_order_count(song)) reel_song_set_position(song, order, 0);
            }
        }
        if (leave) break;
    }

    const uint64_t late = reel_player_late_blocks(player.get());
    reel_end_state state{};
    reel_song_get_end_state(song, &state);
    player.reset();
    if (stop_signal() != 0) return After::quit;
    if (state.failed) {
        report(path, "out of memory: it stopped short of its end");
        any_failed_ = true;
    }
    if (options_.verbose) {
        status_.clear();
        std::fprintf(stderr, "%s: %s: %llu blocks played late\n", TOOL, path.c_str(),
                     static_cast<unsigned long long>(late));
    }
    return after;
}

std::string Player::status_text(const std::string& path, reel_song* song, reel_player* player,
                                std::optional<int64_t> end_time, bool paused) const {
    const reel_song_time heard = song_time(song);
    reel_position position{};
    reel_song_get_position(song, &position);
    // Nothing of the present play heard yet (it has just started, or been sought): no place to show.
    const bool known = heard.heard_order >= 0;
    const std::string time = known ? clock_time(heard.heard_frames, options_.render.rate) : "-:--.-";
    const std::string order = known ? std::to_string(heard.heard_order) : "-";
    const std::string pattern = known ? std::to_string(reel_song_order_pattern(song, heard.heard_order)) : "-";
    const std::string row = known ? std::to_string(heard.heard_row) : "-";
    char numbers[200];
    std::snprintf(numbers, sizeof numbers,
                  "%s%s / %s  order %s/%d  pattern %s  row %s  speed %d  BPM %d  voices %d  gain %s  ",
                  paused ? "paused  " : "", time.c_str(),
                  end_time ? clock_time(*end_time, options_.render.rate).c_str() : "-:--.-", order.c_str(),
                  reel_song_order_count(song), pattern.c_str(), row.c_str(), position.speed, position.bpm,
                  reel_player_voices_playing(player), gain_text(gain_db_).c_str());
    // The numbers first: a narrow terminal cuts the names.
    std::string text = numbers + displayed_file_name(std::filesystem::path(path).filename().string());
    const std::string title = displayed_name(reel_song_title(song));
    if (!title.empty()) text += "  \"" + title + "\"";
    return text;
}

int run(int argc, char** argv) {
    CommandLine line;
    const ToolCommand command{
        TOOL,
        HELP,
        {{"seconds", 0, true}, {"loops", 0, true}, {"start", 0, true}, {"rate", 0, true}, {"verbose", 0, false}}};
    if (const int status = parse_command_line(argc, argv, command, &line); status >= 0) return status;

    Options options;
    options.verbose = line.flag("verbose");
    if (const std::string error = read_rate_option(line, &options.render); !error.empty())
        return usage_error(TOOL, error);
    if (const std::string error = read_start_options(line, &options.render); !error.empty())
        return usage_error(TOOL, error);
    if (const std::string* seconds = line.value("seconds")) {
        std::string reason;
        // Whole blocks, as xmrender renders them: the song ends at the first tick that starts
        // there or later, so that all xmrender renders is heard.
        const std::optional<int64_t> blocks =
            blocks_for_seconds(*seconds, options.render.rate, MAX_SECONDS_BLOCKS, "more than a day", &reason);
        if (!blocks) return usage_error(TOOL, "--seconds " + *seconds + ": " + reason);
        options.render.end_rule = {sizeof(reel_end_rule), 0, *blocks * reel_block_frames(options.render.rate)};
    }
    if (line.operands.empty()) return usage_error(TOOL, "no file given");
    for (const std::string& operand : line.operands) {
        if (operand.empty()) return usage_error(TOOL, "an empty file name");
    }

    catch_stop_signals();
    const bool interactive = on_terminal() && terminal_enter();
    Player player(options, interactive);
    int exit_status = 0;
    for (size_t index = 0; index < line.operands.size() && stop_signal() == 0;) {
        const After after = player.play(line.operands[index]);
        if (after == After::no_output) {
            exit_status = 1;
            break;
        }
        if (after == After::quit) break;
        if (after == After::previous_file)
            index = index > 0 ? index - 1 : 0;
        else
            ++index;
    }
    player.clear_status();
    terminal_leave();
    if (stop_signal() != 0) die_of_stop_signal();
    return player.any_failed() ? 1 : exit_status;
}

}  // namespace

int main(int argc, char** argv) {
    // The status line may stand unfinished on the terminal.
    return run_tool(TOOL, argc, argv, run, [] {
        terminal_leave();
        std::fputc('\n', stderr);
    });
}
