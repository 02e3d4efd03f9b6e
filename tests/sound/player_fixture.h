// Players for the tests: pulled or with a device whose play position the test moves, rendering
// helpers, and modules built in memory that keep the engine busy.
#pragma once

#include <gtest/gtest.h>

#include <reel/reel.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "tools/xm_writer/xm_writer.h"

struct PlayerClose {
    void operator()(reel_player* player) const { reel_player_close(player); }
};
using PlayerPtr = std::unique_ptr<reel_player, PlayerClose>;

// A pulled player at `rate` with `flags`; null (and a failed expectation) when it cannot open.
inline PlayerPtr open_pull_player(int32_t rate = 44100, uint32_t flags = 0) {
    reel_player_options options = reel_player_default_options(rate);
    options.flags = flags;
    reel_error error = REEL_OK;
    PlayerPtr player(reel_player_open(&options, &error));
    EXPECT_EQ(error, REEL_OK) << reel_error_text(error);
    return player;
}

// An output device that plays nothing: its position moves only when the test moves it, so the
// test decides what has been played. `on_position` runs whenever the player reads the position:
// on the mixing thread that is under the player's hold, just before a block is filled.
struct TestDevice {
    std::atomic<uint64_t> played{0};  // bytes
    std::atomic<bool> is_open{false};
    bool refuse_open = false;
    const int16_t* ring = nullptr;
    uint32_t ring_bytes = 0;
    int32_t rate = 0;
    std::function<void()> on_position;

    reel_output_device device() {
        return reel_output_device{sizeof(reel_output_device), open, position, close, nullptr, this};
    }

    static void* open(void* context, int32_t rate, const int16_t* ring, uint32_t ring_bytes) {
        auto* device = static_cast<TestDevice*>(context);
        if (device->refuse_open) return nullptr;
        device->ring = ring;
        device->ring_bytes = ring_bytes;
        device->rate = rate;
        device->played = 0;
        device->is_open = true;
        return device;
    }
    static uint64_t position(void* handle) {
        auto* device = static_cast<TestDevice*>(handle);
        if (device->on_position) device->on_position();
        return device->played;
    }
    static void close(void* handle) { static_cast<TestDevice*>(handle)->is_open = false; }
};

// A player with its own mixing thread playing into `device`.
inline PlayerPtr open_threaded_player(TestDevice& device, int32_t rate = 44100, uint32_t flags = 0) {
    const reel_output_device record = device.device();
    reel_player_options options = reel_player_default_options(rate);
    options.device = &record;
    options.flags = flags;
    reel_error error = REEL_OK;
    PlayerPtr player(reel_player_open(&options, &error));
    EXPECT_EQ(error, REEL_OK) << reel_error_text(error);
    return player;
}

// The next `frames` frames of `player`, pulled in one call.
inline std::vector<int16_t> render(reel_player* player, int32_t frames) {
    std::vector<int16_t> out(2 * size_t(frames));
    EXPECT_EQ(reel_player_render(player, out.data(), frames), frames);
    return out;
}

// `frames` frames of `module` alone in a fresh player at `rate` with `flags`.
inline std::vector<int16_t> render_alone(const std::vector<uint8_t>& module, int32_t frames, int32_t rate = 44100,
                                         uint32_t flags = 0) {
    reel_song* song = reel_song_load_from_memory(module.data(), module.size(), nullptr);
    EXPECT_NE(song, nullptr);
    PlayerPtr player = open_pull_player(rate, flags);
    EXPECT_EQ(reel_player_play(player.get(), song), REEL_OK);
    std::vector<int16_t> out = render(player.get(), frames);
    player.reset();
    reel_song_free(song);
    return out;
}

// A tone of `length` frames for the fixture instruments.
inline std::vector<int16_t> tone(size_t length, int period, int16_t amplitude) {
    std::vector<int16_t> pcm(length);
    for (size_t i = 0; i < length; ++i) pcm[i] = int16_t((int(i % period) * 2 - period) * amplitude / period);
    return pcm;
}

// A module that keeps every Voice path busy: loops of each kind and one-shot samples, notes on
// every row, key-offs and cuts, sample offsets, portamento and vibrato, envelopes and fadeout,
// tempo changes inside the play (a BPM effect), pattern breaks and jumps; its gains ramp across
// block boundaries. `seed` varies the notes, pitches and tempo.
inline XmModule busy_module(uint16_t channels, uint16_t bpm, uint8_t seed) {
    XmModule module;
    module.channels = channels;
    module.bpm = bpm;
    module.speed = 2;
    module.orders = {0, 1, 0};
    module.patterns.push_back(XmPattern{.rows = 16});
    module.patterns.push_back(XmPattern{.rows = 8});
    const XmLoop loops[] = {XmLoop::forward, XmLoop::pingpong, XmLoop::none};
    for (int i = 0; i < 3; ++i) {
        XmInstrument& instrument = module.instruments.emplace_back();
        XmSample sample{.pcm = tone(600 + 300 * i, 20 + 7 * i + seed, 8000),
                        .sixteen_bit = true,
                        .loop = loops[i],
                        .loop_start = 100,
                        .loop_length = loops[i] == XmLoop::none ? 0u : 400u};
        instrument.samples.push_back(sample);
        if (i == 1) {
            instrument.volume_envelope.points = {{0, 64}, {4, 20}, {8, 48}};
            instrument.volume_envelope.flags = XM_ENVELOPE_ON | XM_ENVELOPE_LOOP;
            instrument.volume_envelope.loop_end = 2;
            instrument.fadeout = 4000;
        }
    }
    const XmCell effects[] = {
        {.effect = 0x9, .param = 0x02},                  // sample offset
        {.effect = 0x4, .param = 0x46},                  // vibrato
        {.effect = 0x1, .param = 0x10},                  // portamento up
        {.effect = 0xE, .param = 0xC1},                  // note cut
        {.note = 97},                                    // key off
        {.effect = 0xF, .param = uint8_t(0x40 + seed)},  // BPM
        {.effect = 0xA, .param = 0x0F},                  // volume slide
    };
    for (int pattern = 0; pattern < 2; ++pattern) {
        for (int row = 0; row < module.patterns[pattern].rows; ++row) {
            for (int channel = 0; channel < channels; ++channel) {
                XmCell& cell = module.cell(pattern, row, channel);
                const XmCell& effect = effects[(row + channel + seed) % 7];
                cell = effect;
                if (effect.note == 0) {
                    cell.note = uint8_t(37 + (row * 5 + channel * 3 + seed) % 36);
                    cell.instrument = uint8_t(1 + (row + channel) % 3);
                }
            }
        }
    }
    module.cell(1, 7, 0).effect = 0xB;                                  // jump back to the first order
    module.cell(0, 15, channels - 1) = {.effect = 0xD, .param = 0x04};  // break into row 4
    return module;
}

// A note on a looped sample struck on row 0 of each channel and held through the pattern (about
// 50 s), at a tempo and pitches that `seed` varies.
inline XmModule held_notes_module(uint16_t channels, uint8_t seed) {
    XmModule module;
    module.channels = channels;
    module.speed = 31;
    module.bpm = uint16_t(100 + seed);
    module.orders = {0};
    module.patterns = {XmPattern{.rows = 64}};
    XmInstrument& instrument = module.instruments.emplace_back();
    instrument.samples.push_back(XmSample{.pcm = tone(512, 32 + seed, 6000),
                                          .sixteen_bit = true,
                                          .loop = XmLoop::forward,
                                          .loop_start = 0,
                                          .loop_length = 512});
    for (int channel = 0; channel < channels; ++channel) {
        module.cell(0, 0, channel) = {.note = uint8_t(40 + 5 * channel + seed), .instrument = 1};
    }
    return module;
}

// A module with channels, rows and an instrument but not one note: it ticks and plays nothing.
inline XmModule silent_module(uint16_t channels, uint16_t bpm) {
    XmModule module;
    module.channels = channels;
    module.bpm = bpm;
    module.orders = {0};
    module.patterns = {XmPattern{.rows = 16}};
    module.cell(0, 0, 0) = {};
    module.instruments.emplace_back().samples.push_back(XmSample{.pcm = tone(64, 16, 5000)});
    return module;
}
