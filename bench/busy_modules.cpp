#include "bench/busy_modules.h"

#include <cmath>
#include <iterator>

namespace {

constexpr int CHANNELS = 32;
constexpr int PATTERNS = 8;
constexpr int ROWS = 64;
constexpr int NOTE_ROWS = 16;            // each channel strikes a note every 16 rows, staggered
constexpr int TINY_LOOP_CHANNELS = 256;  // the most a module can have, one Voice each

// A few harmonics, so that every frame differs from its neighbours.
XmSample looped_wave(int length, int harmonics, XmLoop loop, int8_t relative_note) {
    XmSample sample{.sixteen_bit = true,
                    .loop = loop,
                    .loop_start = uint32_t(length / 4),
                    .loop_length = uint32_t(length - length / 4),
                    .relative_note = relative_note};
    for (int i = 0; i < length; ++i) {
        double value = 0.0;
        for (int h = 1; h <= harmonics; ++h) value += std::sin(2.0 * M_PI * h * i * 4 / length) / h;
        sample.pcm.push_back(int16_t(9000.0 * value));
    }
    return sample;
}

}  // namespace

XmModule busy_module() {
    XmModule module;
    module.name = "busy";
    module.channels = CHANNELS;
    module.bpm = 125;
    module.speed = 6;
    module.orders.clear();
    for (int p = 0; p < PATTERNS; ++p) module.orders.push_back(uint8_t(p));

    const struct {
        int length;
        int harmonics;
        XmLoop loop;
        int8_t relative_note;
    } waves[] = {
        {4000, 5, XmLoop::forward, 0},  {2600, 3, XmLoop::pingpong, 12}, {9000, 7, XmLoop::forward, -12},
        {1200, 2, XmLoop::pingpong, 0}, {6000, 4, XmLoop::forward, 24},  {3000, 6, XmLoop::pingpong, -24},
    };
    for (const auto& wave : waves) {
        XmInstrument& instrument = module.instruments.emplace_back();
        instrument.samples.push_back(looped_wave(wave.length, wave.harmonics, wave.loop, wave.relative_note));
    }

    for (int p = 0; p < PATTERNS; ++p) {
        module.patterns.push_back(XmPattern{.rows = ROWS});
        for (int c = 0; c < CHANNELS; ++c) {
            for (int row = c % NOTE_ROWS; row < ROWS; row += NOTE_ROWS) {
                const int note = 25 + (c * 7 + p * 5 + row) % 48;
                const int instrument = 1 + (c + p) % int(std::size(waves));
                module.cell(p, row, c) = {.note = uint8_t(note),
                                          .instrument = uint8_t(instrument),
                                          .volume = uint8_t(0x10 + 24 + (c * 5) % 40)};
                // Halfway through the note the volume moves, which ramps the gains.
                module.cell(p, row + NOTE_ROWS / 2 < ROWS ? row + NOTE_ROWS / 2 : row, c).volume =
                    uint8_t(0x10 + 16 + (c * 11 + p) % 48);
            }
        }
    }
    return module;
}

// One row of notes that lasts 32767 ticks of 2.5 s: far longer than a render. The notes lie
// from C-6 to B-7, 0.76 to 2.9 frames of the sample per output frame at 44,100 Hz.
XmModule tiny_loop_module() {
    XmModule module;
    module.name = "tiny loops";
    module.channels = TINY_LOOP_CHANNELS;
    module.bpm = 1;
    module.speed = 32767;
    module.patterns.push_back(XmPattern{.rows = 1});
    XmInstrument& instrument = module.instruments.emplace_back();
    instrument.samples.push_back(XmSample{
        .pcm = {-9000, 12000}, .sixteen_bit = true, .loop = XmLoop::forward, .loop_start = 1, .loop_length = 1});
    for (int c = 0; c < TINY_LOOP_CHANNELS; ++c) {
        module.cell(0, 0, c) = {.note = uint8_t(73 + c % 24), .instrument = 1};
    }
    return module;
}
