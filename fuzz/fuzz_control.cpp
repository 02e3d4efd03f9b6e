// libFuzzer target: song control while two Songs of one module play in one pulled player. A short
// script in front of the module chooses the player's rate, whether its Songs share its voices,
// the mixer path (scalar, SSE2, AVX2 or AVX-512 forced, where the CPU has it), the frames per
// reel_player_render call, and operations made between calls, each on the first Song or the
// second: calls of any frame count, jumps to an order and row (inside the song and beyond it),
// pause and resume, tempo changes, position reads, a start (over), a stop, a reopen of the player
// at another rate and output format (by way of no output), an end rule and its state, a seek to a
// frame of the first half second or so, reads of the Song's and the player's time, mute and solo,
// gain and separation in range or not, level measuring, channel state reads, a row callback that
// checks what it is told, and a change of mixer path. The
// first Song starts at once, the second when an operation starts it. At most 3 s of sound is
// rendered, whatever the rates.
//
// Input: the rate above 8,000 Hz (3 bytes, little-endian), the mixer path (1; its bit 2: shared
// voices), frames per call less one (2), operation count (1), then per operation its kind, the
// calls rendered before it (bit 7: on the second Song) and its argument (1 byte each), then the
// module (fuzz_seeds writes such scripts in front of the fixture modules).
//
// Besides the sanitizers' reports, a run aborts when a call returns other than it promises for
// the Song's state (started or not, an order, row, tempo, frame or rate in range or not), a render
// returns fewer frames than asked while a started Song has not ended, a position read names an
// order outside the song, a pattern other than the order's, or a row that pattern lacks, or a
// time read breaks its record's promises.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <vector>

#include <reel/reel.h>
#include "fuzz/fuzz_input.h"
#include "records/records.h"
#include "sound/mixer_paths.h"
#include "tests/song/damaged_support.h"
#include "tests/support/memory_stream.h"

namespace {

using namespace reel;

constexpr double SECONDS_RENDERED = 3.0;
constexpr int MAX_OPERATIONS = 32;

enum Operation : uint8_t {
    RENDER_ANY_COUNT,  // one call of -2 .. 4 blocks' worth of frames
    SET_POSITION,      // low 4 bits: order -1 .. the order count; high 4 bits: row -1 .. the rows
    PAUSE,             // the argument's low bit: paused
    SET_BPM,           // 0 .. 1,020: beyond what a module's tempo command can set
    READ_POSITION,
    START,   // reel_player_play: a start, or a start over
    REOPEN,  // no output, then a rate from the argument
    USE_PATH,
    STOP,
    SET_END_RULE,  // 255: none; else plays (low 2 bits) and a frame limit (the rest)
    SEEK,          // frame -97 .. 24,638, in steps of 97
    READ_TIME,
    MUTE,            // bit 7: on; the rest: channel -1 .. the channel count
    SOLO,            // as MUTE
    SET_GAIN,        // -128 .. 127 dB
    SET_SEPARATION,  // 0 .. 255 %
    MEASURE_LEVELS,  // the argument's low bit: on
    READ_CHANNEL,    // channel -1 .. the channel count
    ROW_CALLBACK,    // the argument's low bit: set, else none
    OPERATION_KINDS
};

int32_t rate_of(uint32_t value) {
    return REEL_MIN_RATE + static_cast<int32_t>(value % (REEL_MAX_RATE - REEL_MIN_RATE + 1));
}

// Forces the mixer path `value` names, or the scalar one where the CPU lacks it: a run never
// depends on the path the run before it left.
void use_path(uint8_t value) {
    if (!mixer_use_path(EVERY_MIX_PATH[value % std::size(EVERY_MIX_PATH)])) mixer_use_path(MixPath::scalar);
}

// Bytes of a frame in `format`.
size_t frame_bytes(int32_t format) {
    return format == REEL_FORMAT_F32_STEREO ? 2 * sizeof(float)
           : format == REEL_FORMAT_S16_MONO ? sizeof(int16_t)
                                            : 2 * sizeof(int16_t);
}

// A channel from -1 to the song's count, for calls in range and just outside it.
int32_t channel_of(const reel_song* song, uint8_t value) { return value % (reel_song_channel_count(song) + 2) - 1; }

bool channel_inside(const reel_song* song, int32_t channel) {
    return channel >= 0 && channel < reel_song_channel_count(song);
}

// Checks what a row callback is told: a row of the song, at an output frame.
void check_row(void*, reel_song* song, int32_t order, int32_t row, int64_t output_frame) {
    expect(order >= 0 && order < reel_song_order_count(song), "row callback: order outside the song");
    expect(row >= 0 && row < reel_song_pattern_rows(song, reel_song_order_pattern(song, order)),
           "row callback: a row the pattern lacks");
    expect(output_frame >= 0, "row callback: a negative frame");
}

struct Control {
    reel_player* player;
    uint32_t flags;
    int32_t format = REEL_FORMAT_S16_STEREO;
    reel_song* songs[2];
    int32_t rate;
    bool ever_started[2] = {true, false};
    double seconds_left = SECONDS_RENDERED;
    int positions_timed = 0;

    bool done() const { return seconds_left <= 0; }

    void render(int32_t frames) {
        const int32_t count = std::min<int32_t>(frames, static_cast<int32_t>(seconds_left * rate) + 1);
        // Sized to the call, so that a write past the frames asked for is an address-sanitizer report.
        std::vector<unsigned char> output(frame_bytes(format) * static_cast<size_t>(std::max(count, 1)));
        const int32_t rendered = reel_player_render(player, output.data(), count);
        expect(rendered >= 0 && rendered <= std::max(count, 0), "render miscounted");
        // Fewer only once every started Song has ended, which the player's end then says.
        if (rendered < count) {
            for (const reel_song* song : songs)
                expect(reel_song_player(song) != player || end_state(song).ended, "fewer frames before the end");
            const reel_player_time time = player_time();
            expect(time.end >= 0 && time.end == time.rendered, "a short render without the player's end");
        }
        seconds_left -= std::max(count, 1) / static_cast<double>(rate);
    }

    static reel_end_state end_state(const reel_song* song) {
        reel_end_state state;
        expect(reel_song_get_end_state(song, &state) == REEL_OK, "end state");
        return state;
    }

    reel_player_time player_time() const {
        reel_player_time time{sizeof time, -2, -2, -2};
        expect(reel_player_get_time(player, &time) == REEL_OK, "player time refused");
        return time;
    }

    // A pulled player hears what it hands out; an end is among the frames mixed.
    void check_times(const reel_song* song, bool ever_started) {
        const reel_player_time player_frames = player_time();
        expect(player_frames.rendered >= 0 && player_frames.heard == player_frames.rendered,
               "a pulled player hears other than it rendered");
        expect(player_frames.end >= -1, "player end below -1");
        reel_song_time time{sizeof time, -2, -2, -2, -2};
        expect(reel_song_get_time(song, &time) == REEL_OK, "song time refused");
        expect(time.frames >= 0, "negative song frames");
        if (!ever_started) expect(time.frames == 0 && time.heard_order == -1, "time of a Song never started");
        expect(time.heard_order >= -1 && time.heard_order < reel_song_order_count(song),
               "heard order outside the song");
        if (time.heard_order >= 0) {
            const int32_t rows = reel_song_pattern_rows(song, reel_song_order_pattern(song, time.heard_order));
            expect(time.heard_row >= 0 && time.heard_row < rows, "heard row outside its pattern");
        }
        reel_song_time small{sizeof(uint32_t)};
        expect(reel_song_get_time(song, &small) == REEL_ERROR_RECORD, "song time in too small a record");
        reel_player_time small_player{sizeof(uint32_t)};
        expect(reel_player_get_time(player, &small_player) == REEL_ERROR_RECORD, "player time in too small a record");
    }

    // What a call on a started Song gives when it is in no player.
    static reel_error if_started(const reel_song* song, reel_error error) {
        return reel_song_player(song) ? error : REEL_ERROR_NOT_STARTED;
    }

    void check_position(const reel_song* song) {
        reel_position position;
        expect(reel_song_get_position(song, &position) == REEL_OK, "position refused");
        const Song& records = *song_of(song);
        expect(position.order >= 0 && position.order < records.song_length &&
                   position.pattern == records.order_table[position.order],
               "position outside the song or on another pattern");
        expect(position.row >= 0 && position.row < records.patterns[position.pattern].row_count,
               "position on a row the pattern lacks");
        expect(position.bpm >= REEL_MIN_BPM && position.bpm <= REEL_MAX_BPM, "tempo out of range");
    }

    void operate(Operation kind, reel_song* song, uint8_t argument) {
        switch (kind) {
            case RENDER_ANY_COUNT: render(argument * 4 * reel_block_frames(rate) / 255 - 2); break;
            case SET_POSITION: {
                const int32_t orders = reel_song_order_count(song);
                const int32_t order = (argument & 15) % (orders + 2) - 1;
                const int32_t rows = reel_song_pattern_rows(song, reel_song_order_pattern(song, order));
                const int32_t row = (argument >> 4) % (rows + 2) - 1;
                const bool inside = order >= 0 && order < orders && row >= 0 && row < rows;
                // Its time comes from a play of the song up to that row, an hour's at most: under
                // the sanitizers that takes seconds for many channels, so a run makes one such play.
                if (inside && reel_song_player(song) && (positions_timed++ > 0 || reel_song_channel_count(song) > 32))
                    break;
                // A place outside the song is refused whether or not the Song is started.
                expect(
                    reel_song_set_position(song, order, row) == (inside ? if_started(song, REEL_OK) : REEL_ERROR_RANGE),
                    "set_position");
                break;
            }
            case PAUSE: expect(reel_song_pause(song, argument & 1) == if_started(song, REEL_OK), "pause"); break;
            case SET_BPM: {
                const int32_t bpm = argument * 4;
                const bool inside = bpm >= REEL_MIN_BPM && bpm <= REEL_MAX_BPM;
                expect(reel_song_set_bpm(song, bpm) == if_started(song, inside ? REEL_OK : REEL_ERROR_RANGE),
                       "set_bpm");
                break;
            }
            case READ_POSITION: check_position(song); break;
            case START:
                expect(reel_player_play(player, song) == REEL_OK, "start");
                expect(reel_song_player(song) == player, "started elsewhere");
                ever_started[song == songs[1]] = true;
                break;
            case REOPEN: {
                expect(reel_player_reopen(player, nullptr) == REEL_OK, "reopen without output");
                int16_t frame[2];
                expect(reel_player_render(player, frame, 1) == -REEL_ERROR_NO_OUTPUT, "render without output");
                expect(reel_player_rate(player) == 0, "rate without output");
                rate = rate_of(argument * ((REEL_MAX_RATE - REEL_MIN_RATE) / 255u));
                format = argument % 3;
                reel_player_options options = reel_player_default_options(rate);
                options.flags = flags;
                options.format = format;
                expect(reel_player_reopen(player, &options) == REEL_OK, "reopen");
                expect(reel_player_rate(player) == rate, "rate after the reopen");
                break;
            }
            case USE_PATH: use_path(argument); break;
            case STOP:
                expect(reel_song_stop(song) == REEL_OK, "stop");
                expect(reel_song_player(song) == nullptr, "stopped but in a player");
                break;
            case SET_END_RULE: {
                // The rule stays with the Song, started or not.
                const reel_end_rule rule{sizeof(reel_end_rule), argument & 3, int64_t(argument >> 2) * 1000};
                expect(reel_song_set_end_rule(song, argument == 255 ? nullptr : &rule) == REEL_OK, "set_end_rule");
                break;
            }
            case SEEK: {
                const int64_t frame = (int64_t(argument) - 1) * 97;
                expect(reel_song_seek(song, frame) == (frame < 0 ? REEL_ERROR_RANGE : if_started(song, REEL_OK)),
                       "seek");
                break;
            }
            case READ_TIME: break;  // below, after every operation
            case MUTE:
            case SOLO: {
                const int32_t channel = channel_of(song, argument & 127);
                const bool on = argument & 128;
                const reel_error error = kind == MUTE ? reel_song_mute_channel(song, channel, on)
                                                      : reel_song_solo_channel(song, channel, on);
                expect(error == (channel_inside(song, channel) ? REEL_OK : REEL_ERROR_RANGE), "mute or solo");
                break;
            }
            case SET_GAIN: {
                const double decibels = int32_t(argument) - 128;
                const bool inside = decibels >= REEL_MIN_GAIN_DB && decibels <= REEL_MAX_GAIN_DB;
                expect(reel_player_set_gain(player, decibels) == (inside ? REEL_OK : REEL_ERROR_RANGE), "set_gain");
                break;
            }
            case SET_SEPARATION:
                expect(reel_player_set_separation(player, argument) == (argument <= 100 ? REEL_OK : REEL_ERROR_RANGE),
                       "set_separation");
                break;
            case MEASURE_LEVELS: expect(reel_player_measure_levels(player, argument & 1) == REEL_OK, "levels"); break;
            case READ_CHANNEL: {
                const int32_t channel = channel_of(song, argument);
                reel_channel_state state{sizeof state, -1, -1, -1, -1, -1.0f, false};
                const reel_error error = reel_song_get_channel_state(song, channel, &state);
                expect(error == (channel_inside(song, channel) ? REEL_OK : REEL_ERROR_RANGE), "channel state");
                if (error == REEL_OK) {
                    expect(state.note >= 0 && state.note <= 96 && state.instrument >= 0 && state.instrument <= 128 &&
                               state.volume >= 0 && state.volume <= 64 && state.panning >= 0 && state.panning <= 255,
                           "channel state out of range");
                    expect(state.level >= 0.0f, "a negative level");
                }
                break;
            }
            case ROW_CALLBACK:
                expect(reel_song_set_row_callback(song, argument & 1 ? check_row : nullptr, nullptr) == REEL_OK,
                       "row callback");
                break;
            case OPERATION_KINDS: break;
        }
        check_times(song, ever_started[song == songs[1]]);
        const reel_end_state state = end_state(song);
        expect(!state.ended || state.failed || (state.end_frame >= 0 && state.end_frame <= state.frames),
               "ended without an end frame among the frames watched");
        expect(state.frames >= 0, "negative frames watched");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input{data, size};
    const int32_t rate = rate_of(input.take(3));
    const uint8_t path = input.take(1);
    const int32_t frames_per_call = 1 + static_cast<int32_t>(input.take(2) % 4096);
    struct Step {
        int calls_before;
        bool second;
        Operation kind;
        uint8_t argument;
    };
    std::vector<Step> steps(input.take(1) % (MAX_OPERATIONS + 1));
    for (Step& step : steps) {
        step.kind = static_cast<Operation>(input.take(1) % OPERATION_KINDS);
        const uint32_t calls = input.take(1);
        step.calls_before = calls % 16;
        step.second = calls & 0x80;
        step.argument = input.take(1);
    }
    SongPtr first(reel_song_load_from_memory(data + input.at, size - input.at, nullptr));
    if (!first) return 0;
    SongPtr second(reel_song_load_from_memory(data + input.at, size - input.at, nullptr));
    expect(second != nullptr, "the same bytes loaded once only");

    use_path(path);
    reel_player_options options = reel_player_default_options(rate);
    options.flags = (path & 4) ? REEL_PLAYER_SHARED_VOICES : 0;
    reel_player* player = reel_player_open(&options, nullptr);
    expect(player != nullptr, "no player");
    expect(reel_player_play(player, first.get()) == REEL_OK, "first start");
    Control control{player, options.flags, REEL_FORMAT_S16_STEREO, {first.get(), second.get()}, rate};
    for (const Step& step : steps) {
        for (int call = 0; call < step.calls_before && !control.done(); ++call) control.render(frames_per_call);
        control.operate(step.kind, control.songs[step.second], step.argument);
    }
    while (!control.done()) control.render(frames_per_call);
    reel_player_close(player);
    expect(reel_song_player(first.get()) == nullptr && reel_song_player(second.get()) == nullptr,
           "a Song still in a closed player");
    return 0;
}
