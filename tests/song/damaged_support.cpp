/*
 * Builds the XmModule fixtures that the damaged-module tests and fuzz targets start from, checks a
 * loaded Song against the bounds the engine indexes by, and plays a Song for a set number of
 * frames. The four fixture builders fill an XmModule through its cell() accessor and share
 * enveloped_instrument(); fixture_modules() pairs them with the names callers look them up by.
 * song_violation() walks the Song from header fields to patterns to each instrument's sample slots
 * and envelopes, hands each slot to sample_violation() and each envelope to envelope_violation(),
 * and returns the first broken rule as text. play_blocks() opens a player, renders in chunks and
 * counts the nonzero output values.
 */
#include "tests/song/damaged_support.h"

#include <algorithm>

#include "tests/support/memory_stream.h"

using namespace reel;

namespace {

// Produces `frames` values of a stepped shape: the sign flips every four frames and the size steps
// through k % 4 quarters of `amplitude`. With amplitude 100 the first eight values are 0, 25, 50,
// 75, 0, -25, -50, -75, and then the pattern repeats.
std::vector<int16_t> wave(int frames, int amplitude) {
    std::vector<int16_t> pcm;
    for (int k = 0; k < frames; ++k) {
        // The product is formed in int before the cast; the largest amplitude used here, 20000,
        // peaks at 20000 * 3 / 4 = 15000, inside int16_t.
        pcm.push_back(static_cast<int16_t>((k % 8 < 4 ? 1 : -1) * amplitude * (k % 4) / 4));
    }
    return pcm;
}

// Four channels play pattern 0, then pattern 1, then pattern 0 again; restart_position 1 names the
// order that holds the 8-row pattern.
XmModule tune() {
    XmModule module;
    module.channels = 4;
    module.orders = {0, 1, 0};
    module.restart_position = 1;
    module.patterns = {XmPattern{.rows = 16}, XmPattern{.rows = 8}};
    for (int row = 0; row < 16; row += 2) {
        // Every second row of pattern 0 gets a note two higher than the last, on a channel that
        // rotates through 0 to 3: row 0 has note 37 on channel 0, row 6 has note 43 on channel 3,
        // and row 8 has note 45 back on channel 0.
        module.cell(0, row, row / 2 % 4) = {.note = static_cast<uint8_t>(37 + row), .instrument = 1, .volume = 0x40};
    }
    // Row 9 falls between the note rows on channel 0 and carries no instrument.
    module.cell(0, 9, 0) = {.note = 97};
    // Pattern 1 uses instrument 2, the second entry of `instruments`, whose first sample is
    // switched to 16 bits below.
    module.cell(1, 0, 1) = {.note = 49, .instrument = 2, .effect = 0x0F, .param = 0x03};
    module.cell(1, 4, 1) = {.note = 61, .effect = 0x03, .param = 0x10};
    module.instruments = {enveloped_instrument(), enveloped_instrument()};
    // enveloped_instrument() makes this sample 8-bit; the flag gives the module a forward-looping
    // 16-bit sample as well as the stock ping-pong one.
    module.instruments[1].samples[0].sixteen_bit = true;
    return module;
}

// Every effect number, every extended (Ex) and extra-fine (Xx) command with a parameter on one
// channel, every volume-column command on the other, all on rows that fuzz_engine's few seconds
// reach: two ticks a row at the fastest tempo, the pattern loop and the break at the end, the jump
// back to the start after them.
XmModule effects() {
    XmModule module;
    module.channels = 2;
    module.orders = {0, 1};
    module.speed = 2;
    module.bpm = 255;
    module.patterns = {XmPattern{.rows = 64}, XmPattern{.rows = 4}};
    // Each command goes on channel 0 with instrument 1 and a note that climbs with the row, 25 +
    // row % 60, so every commanded row also starts a note; writing a row again replaces its whole
    // cell.
    const auto command = [&](int row, uint8_t effect, uint8_t param) {
        module.cell(0, row, 0) = {
            .note = static_cast<uint8_t>(25 + row % 60), .instrument = 1, .effect = effect, .param = param};
    };
    // Row n holds effect n for n from 0 to 35, its parameter 0x21 + 7n cut to a byte: row 2 gets
    // 0x2F, row 30 gets 33 + 210 = 243 = 0xF3.
    for (int effect = 0; effect < 36; ++effect) {
        command(effect, static_cast<uint8_t>(effect), static_cast<uint8_t>(0x21 + 7 * effect));
    }
    command(0x0F, 0x0F, 0xF0);  // a tempo that keeps the rows short
    // Besides moving the jump and the break off their rows, these two Ex commands supply
    // sub-commands 0 and 1, which the E2x to EFx loop does not write.
    command(0x0B, 0x0E, 0x03);  // the position jump and the break come last
    command(0x0D, 0x0E, 0x14);
    command(0x21, 0x21, 0x13);  // 0x21 + 7 * 0x21 wraps to 0, which does nothing
    // E2x to EFx; the pattern loop goes back twice from the row after its start.
    for (int sub = 2; sub < 16; ++sub) command(34 + sub, 0x0E, static_cast<uint8_t>(sub << 4 | (sub == 6 ? 0 : 1)));
    // Row 50 closes the loop opened by the E60 on row 40 (sub 6 at row 34 + 6), with a count of 2.
    command(50, 0x0E, 0x62);
    // The second extra-fine sub-command; row 33 supplies the first, and the seed test expects
    // exactly these two.
    command(51, 0x21, 0x24);
    // The break sits on the last row of pattern 0, whose next order plays pattern 1.
    command(63, 0x0D, 0x02);
    // Row 3 of pattern 1 holds the position jump on channel 1, so playback goes back to order 0
    // once pattern 1 has been reached.
    module.cell(1, 3, 0) = {.effect = 0x0B, .param = 0x00};
    // Channel 1 plays a note on rows 0 to 14 with volume bytes 0x13, 0x23, up to 0xF3, whose high
    // nibbles cover every volume-column command from 1 to 15.
    for (int row = 0; row < 15; ++row) {
        module.cell(0, row, 1) = {.note = 49, .instrument = 1, .volume = static_cast<uint8_t>(0x10 * (row + 1) + 3)};
    }
    module.instruments = {enveloped_instrument()};
    return module;
}

// Orders naming patterns the file lacks, speed 0, the fastest tempo, Amiga periods, plain
// five-byte cells, a pattern without rows and an instrument without samples.
XmModule sparse() {
    XmModule module;
    module.channels = 3;
    // Only patterns 0 and 1 are written, so orders 1 and 3 name patterns 4 and 2, which the file
    // lacks.
    module.orders = {0, 4, 1, 2};
    module.speed = 0;
    module.bpm = 255;
    module.linear_frequencies = false;
    module.patterns = {XmPattern{.rows = 4, .packed = false}, XmPattern{.rows = 0}};
    // Instrument 2 is the enveloped one, because instrument 1 is the sample-less entry added
    // below.
    module.cell(0, 0, 2) = {.note = 13, .instrument = 2, .effect = 0x0B, .param = 0x02};
    module.cell(0, 3, 0) = {.note = 97, .effect = 0x0D, .param = 0x02};
    // Added first so that it becomes instrument 1.
    module.instruments.emplace_back();
    module.instruments.push_back(enveloped_instrument());
    return module;
}

// Every Voice in use, and an instrument with all 16 samples.
XmModule wide() {
    XmModule module;
    module.channels = 256;
    module.orders = {0};
    module.patterns = {XmPattern{.rows = 2}};
    // The only instrument, named as instrument 1 by the cells.
    XmInstrument& instrument = module.instruments.emplace_back();
    for (int j = 0; j < 16; ++j) {
        // Sample j has 4 + j frames, so the lengths run from 4 to 19, each with a forward loop of
        // 2 frames.
        instrument.samples.push_back(XmSample{.pcm = wave(4 + j, 50), .loop = XmLoop::forward, .loop_length = 2});
    }
    // Notes 0, 16, 32 and so on map to sample 0 and note 15 to sample 15, so every one of the 16
    // samples can be reached.
    for (int note = 0; note < 96; ++note) instrument.sample_map[note] = static_cast<uint8_t>(note % 16);
    // Channels 0, 5, up to 255 (52 channels) start a note on row 0; channel 255 plays note 1 + 255
    // % 96 = 64.
    for (int channel = 0; channel < 256; channel += 5) {
        module.cell(0, 0, channel) = {.note = static_cast<uint8_t>(1 + channel % 96), .instrument = 1};
    }
    return module;
}

// Indices are compared with MAX_ENVELOPE_POINTS, the stored size, not with `count`, so an index
// past the used points but within storage passes. Any flag bit set on an envelope of 0 or 1 points
// fails.
std::string envelope_violation(uint8_t count, uint8_t sustain, uint8_t loop_start, uint8_t loop_end, uint8_t flags) {
    if (count > MAX_ENVELOPE_POINTS) return "more envelope points than stored";
    if (sustain >= MAX_ENVELOPE_POINTS || loop_start >= MAX_ENVELOPE_POINTS || loop_end >= MAX_ENVELOPE_POINTS) {
        return "envelope index beyond the stored points";
    }
    if (count < 2 && flags != 0) return "envelope of fewer than 2 points switched on";
    return "";
}

// A null slot fails, and the shared silent_sample passes without further checks.
std::string sample_violation(const Sample* sample) {
    if (sample == nullptr) return "missing sample slot";
    if (sample == &silent_sample) return "";
    // A length of zero must go with null data, and a nonzero length with data.
    if ((sample->length == 0) != (sample->data == nullptr)) return "sample data does not match its length";
    // loop_start is bounded first so that length - loop_start cannot go below zero in the second
    // test, which || skips when the first fails. With length 32 and loop_start 8, loop_length may
    // be at most 24.
    if (sample->loop_start > sample->length || sample->loop_length > sample->length - sample->loop_start) {
        return "loop ends beyond the sample";
    }
    // Loaded data must be 16-bit whatever width the file stored; an empty sample may keep any
    // width.
    if (sample->length != 0 && sample->bits != 16) return "sample data not widened to 16 bits";
    if (sample->loop_mode != LOOP_OFF && sample->loop_mode != LOOP_FORWARD && sample->loop_mode != LOOP_PINGPONG) {
        return "unknown loop mode";
    }
    return "";
}

}  // namespace

// Three samples of 32, 24 and 16 frames; the second is 16-bit, reaching 15000 from an amplitude of
// 20000, with finetune -16 and relative_note 12.
XmInstrument enveloped_instrument() {
    XmInstrument instrument;
    instrument.samples = {
        XmSample{.pcm = wave(32, 100), .loop = XmLoop::forward, .loop_start = 8, .loop_length = 16},
        XmSample{.pcm = wave(24, 20000),
                 .sixteen_bit = true,
                 .loop = XmLoop::pingpong,
                 .loop_start = 4,
                 .loop_length = 12,
                 .finetune = -16,
                 .relative_note = 12},
        XmSample{.pcm = wave(16, 60), .panning = 20},
    };
    // note % 3 cycles the samples over consecutive notes: note 0 plays sample 0, note 1 sample 1,
    // note 2 sample 2, note 3 sample 0 again.
    for (int note = 0; note < 96; ++note) instrument.sample_map[note] = static_cast<uint8_t>(note % 3);
    // Sustain holds at point 2 (position 10, value 32), and the loop runs from point 1 to point 3,
    // all three flags on.
    instrument.volume_envelope = {.points = {{0, 0}, {4, 64}, {10, 32}, {20, 48}, {40, 0}},
                                  .sustain = 2,
                                  .loop_start = 1,
                                  .loop_end = 3,
                                  .flags = XM_ENVELOPE_ON | XM_ENVELOPE_SUSTAIN | XM_ENVELOPE_LOOP};
    // Three points with sustain at point 1 (position 8, value 64) and no loop flag.
    instrument.panning_envelope = {
        .points = {{0, 0}, {8, 64}, {16, 32}}, .sustain = 1, .flags = XM_ENVELOPE_ON | XM_ENVELOPE_SUSTAIN};
    instrument.vibrato_type = 1;
    instrument.vibrato_sweep = 4;
    instrument.vibrato_depth = 8;
    instrument.vibrato_rate = 16;
    instrument.fadeout = 512;
    return instrument;
}

// Callers match these names with strcmp, as the effects seed lookup does; each call builds the
// modules afresh.
std::vector<NamedModule> fixture_modules() {
    return {{"tune", tune()}, {"effects", effects()}, {"sparse", sparse()}, {"wide", wide()}};
}

// The checks run in a fixed order and the first failure is returned, so a Song breaking several
// rules reports only the earliest one.
std::string song_violation(const Song& song) {
    if (song.song_length < 1 || song.song_length > ORDER_TABLE_SIZE) return "song length outside 1..256";
    if (song.restart_position < 0 || song.restart_position >= song.song_length) return "restart outside the song";
    if (song.channel_count < 1 || song.channel_count > 256) return "channel count outside 1..256";
    if (song.default_bpm < 1) return "BPM below 1";
    if (song.instrument_count < 0) return "negative instrument count";
    if (song.patterns == nullptr) return "no pattern array";
    // Only the first song_length order entries are checked against pattern_count.
    for (int order = 0; order < song.song_length; ++order) {
        if (song.order_table[order] >= song.pattern_count) return "order names a pattern that is not there";
    }
    for (int p = 0; p < song.pattern_count; ++p) {
        if (song.patterns[p].row_count < 1 || song.patterns[p].row_count > 256) return "pattern rows outside 1..256";
        if (song.patterns[p].cells == nullptr) return "pattern without cells";
    }
    // With no instruments a null array is allowed.
    if (song.instrument_count > 0 && song.instruments == nullptr) return "no instrument array";
    for (int i = 0; i < song.instrument_count; ++i) {
        const Instrument& instrument = song.instruments[i];
        if (instrument.sample_count < 0 || instrument.sample_count > INSTRUMENT_SAMPLE_SLOTS) {
            return "sample count outside 0..16";
        }
        // Every INSTRUMENT_SAMPLE_SLOTS slot is checked, not only the used ones: slots at or past
        // sample_count must point at silent_sample, and each slot then goes through
        // sample_violation.
        for (int j = 0; j < INSTRUMENT_SAMPLE_SLOTS; ++j) {
            if (j >= instrument.sample_count && instrument.samples[j] != &silent_sample) {
                return "unused sample slot not silent";
            }
            if (std::string problem = sample_violation(instrument.samples[j]); !problem.empty()) return problem;
        }
        // Both envelopes are checked before either result is looked at; a volume problem is
        // reported before a panning one.
        for (const std::string& problem :
             {envelope_violation(instrument.volume_point_count, instrument.volume_sustain, instrument.volume_loop_start,
                                 instrument.volume_loop_end, instrument.volume_envelope_flags),
              envelope_violation(instrument.panning_point_count, instrument.panning_sustain,
                                 instrument.panning_loop_start, instrument.panning_loop_end,
                                 instrument.panning_envelope_flags)}) {
            if (!problem.empty()) return problem;
        }
    }
    return "";
}

// The stream is a local value passed by address, and reel_song_load runs to completion while it is
// still in scope.
reel_song* load_through_memory_stream(const char* name, reel_load_report* report) {
    const reel_stream stream = memory_stream();
    return reel_song_load(&stream, name, report);
}

long play_blocks(reel_song* song, int blocks, int32_t frames_per_call, uint32_t player_flags) {
    reel_player_options options = reel_player_default_options(44100);
    options.flags = player_flags;
    reel_player* player = reel_player_open(&options, nullptr);
    // Either failure ends the run with 0, the same count a Song that rendered only silence would
    // give.
    if (player == nullptr || reel_player_play(player, song) != REEL_OK) {
        reel_player_close(player);
        return 0;
    }
    // Computed in int64_t so that blocks times block frames cannot overflow an int32_t.
    int64_t frames_left = int64_t(blocks) * reel_block_frames(44100);
    // A zero or negative frames_per_call renders a whole block per call.
    const int32_t call = frames_per_call > 0 ? frames_per_call : reel_block_frames(44100);
    // Two int16_t values per frame, sized for the largest call.
    std::vector<int16_t> output(2 * size_t(call));
    long sounding = 0;
    while (frames_left > 0) {
        // The last call renders only what is left: with a 1,000-frame call and 2,500 frames to go,
        // the calls render 1,000, 1,000 and 500 frames.
        const auto count = int32_t(std::min<int64_t>(call, frames_left));
        reel_player_render(player, output.data(), count);
        // Only the 2 * count values this call wrote are counted, so values left in the buffer by a
        // longer earlier call are ignored.
        sounding += std::count_if(output.begin(), output.begin() + 2 * count, [](int16_t value) { return value != 0; });
        frames_left -= count;
    }
    reel_player_close(player);
    return sounding;
}
