// libFuzzer target: song control while a module plays through the pull call. A short script in
// front of the module chooses the mixing rate, the mixer path (scalar, SSE2, AVX2 or AVX-512
// forced, where the CPU has it), the frames per snd_render call, and operations made between
// calls: calls of any frame count, order changes (inside the song and beyond it), pause and
// resume, tempo changes, position reads, a restart, a reopen of the Sound system at another rate
// and a change of mixer path. At most 3 s of sound is rendered, whatever the rates.
//
// Input: the rate above 8,000 Hz (3 bytes, little-endian), the mixer path (1), frames per call
// less one (2), operation count (1),
// then per operation its kind, the calls rendered before it and its argument (1 byte each), then
// the module (fuzz_seeds writes such scripts in front of the fixture modules).
//
// Besides the sanitizers' reports, a run aborts when snd_render returns other than it promises
// or a position read names an order outside the song, a pattern other than the order's, or a
// row that pattern lacks.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <reel/records.h>
#include "fuzz/fuzz_input.h"
#include "sound/mixer_paths.h"
#include "tests/song/damaged_support.h"
#include "tests/support/memory_stream.h"

namespace {

constexpr double SECONDS_RENDERED = 3.0;
constexpr int MAX_OPERATIONS = 32;

enum Operation : uint8_t {
    RENDER_ANY_COUNT,  // one call of -2 .. 4 blocks' worth of frames
    SET_ORDER,         // -1 .. the order count
    PAUSE,             // the argument's low bit: paused
    SET_BPM,           // 0 .. 1,020: beyond what a module's tempo command can set
    READ_POSITION,
    RESTART,
    REOPEN,  // snd_close, then snd_open_pull at a rate from the argument
    USE_PATH,
    OPERATION_KINDS
};

int32_t rate_of(uint32_t value) {
    return SND_MIN_RATE + static_cast<int32_t>(value % (SND_MAX_RATE - SND_MIN_RATE + 1));
}

// Forces the mixer path `value` names, or the scalar one where the CPU lacks it: a run never
// depends on the path the run before it left.
void use_path(uint8_t value) {
    if (!mixer_use_path(static_cast<MixPath>(value % 4))) mixer_use_path(MixPath::scalar);
}

struct Player {
    Song* song;
    int32_t rate;
    double seconds_left = SECONDS_RENDERED;

    bool done() const { return seconds_left <= 0; }

    void render(int32_t frames) {
        const int32_t count = std::min<int32_t>(frames, static_cast<int32_t>(seconds_left * rate) + 1);
        // Sized to the call, so that a write past the frames asked for is an address-sanitizer report.
        std::vector<int16_t> output(2 * static_cast<size_t>(std::max(count, 1)));
        expect(snd_render(output.data(), count) == std::max(count, 0));
        seconds_left -= std::max(count, 1) / static_cast<double>(rate);
    }

    void operate(Operation kind, uint8_t argument) {
        switch (kind) {
            case RENDER_ANY_COUNT: render(argument * 4 * snd_block_frames(rate) / 255 - 2); break;
            case SET_ORDER: song_set_order(song, argument % (song_order_count(song) + 2) - 1); break;
            case PAUSE: song_pause(song, argument & 1); break;
            case SET_BPM: song_set_bpm(song, argument * 4); break;
            case READ_POSITION: {
                SongPosition position;
                expect(song_get_position(song, &position));
                expect(position.order >= 0 && position.order < song->song_length &&
                       position.pattern == song->order_table[position.order]);
                expect(position.row >= 0 && position.row < song->patterns[position.pattern].row_count);
                break;
            }
            case RESTART:
                song_stop(song);
                song_play(song);
                break;
            case REOPEN: {
                snd_close();
                int16_t frame[2];
                expect(snd_render(frame, 1) == -1);
                rate = rate_of(argument * ((SND_MAX_RATE - SND_MIN_RATE) / 255u));
                expect(snd_open_pull(rate));
                break;
            }
            case USE_PATH: use_path(argument); break;
            case OPERATION_KINDS: break;
        }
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
        Operation kind;
        uint8_t argument;
    };
    std::vector<Step> steps(input.take(1) % (MAX_OPERATIONS + 1));
    for (Step& step : steps) {
        step.kind = static_cast<Operation>(input.take(1) % OPERATION_KINDS);
        step.calls_before = input.take(1) % 16;
        step.argument = input.take(1);
    }
    SongPtr song(song_load_from_memory(data + input.at, size - input.at, nullptr));
    if (!song) return 0;

    use_path(path);
    expect(snd_open_pull(rate));
    expect(song_play(song.get()));
    Player player{song.get(), rate};
    for (const Step& step : steps) {
        for (int call = 0; call < step.calls_before && !player.done(); ++call) player.render(frames_per_call);
        player.operate(step.kind, step.argument);
    }
    while (!player.done()) player.render(frames_per_call);
    song_stop(song.get());
    snd_close();
    return 0;
}
