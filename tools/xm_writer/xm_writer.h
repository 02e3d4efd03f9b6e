// Builds Extended Module (XM) files in memory, for tests and the song generator.
//
// Fill an XmModule with plain values and call write_xm. Sample data is given as plain PCM and
// delta-coded by the writer; patterns are written packed (or as plain five-byte cells). Every
// header value is derived from the content unless one of the optional overrides is set: those
// exist to write damaged or unusual files on purpose.
//
//     XmModule module;
//     module.channels = 2;
//     module.orders = {0};
//     module.patterns.push_back(XmPattern{.rows = 4});
//     module.cell(0, 0, 0) = {.note = 49, .instrument = 1};
//     XmInstrument& lead = module.instruments.emplace_back();
//     lead.samples.push_back(XmSample{.pcm = {0, 40, 80, 40, 0, -40, -80, -40}, .loop = XmLoop::forward,
//                                     .loop_start = 0, .loop_length = 8});
//     std::vector<uint8_t> bytes = write_xm(module);
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct XmCell {
    uint8_t note = 0;  // 1..96, 97 key off
    uint8_t instrument = 0;
    uint8_t volume = 0;
    uint8_t effect = 0;
    uint8_t param = 0;
};

struct XmPattern {
    uint16_t rows = 64;
    std::vector<XmCell> cells;                 // rows × channels, row by row; empty: stored without data
    bool packed = true;                        // false: every cell as five plain bytes
    std::optional<std::vector<uint8_t>> data;  // written as the pattern data instead of the cells
};

struct XmEnvelopePoint {
    uint16_t position = 0;  // ticks
    uint16_t value = 0;     // 0..64
};

constexpr uint8_t XM_ENVELOPE_ON = 1;
constexpr uint8_t XM_ENVELOPE_SUSTAIN = 2;
constexpr uint8_t XM_ENVELOPE_LOOP = 4;

struct XmEnvelope {
    std::vector<XmEnvelopePoint> points;  // the first 12 are written
    uint8_t sustain = 0;
    uint8_t loop_start = 0;
    uint8_t loop_end = 0;
    uint8_t flags = 0;                   // XM_ENVELOPE_ON | XM_ENVELOPE_SUSTAIN | XM_ENVELOPE_LOOP
    std::optional<uint8_t> point_count;  // written instead of the number of points
};

enum class XmLoop : uint8_t { none = 0, forward = 1, pingpong = 2 };

struct XmSample {
    std::vector<int16_t> pcm;  // plain frames; an 8-bit sample takes -128..127
    bool sixteen_bit = false;
    XmLoop loop = XmLoop::none;
    uint32_t loop_start = 0;   // frames
    uint32_t loop_length = 0;  // frames
    uint8_t volume = 64;
    int8_t finetune = 0;
    uint8_t panning = 128;
    int8_t relative_note = 0;
    std::string name;
    // Header values written as given instead of derived from the above (bytes, as in the file).
    std::optional<uint32_t> length_bytes;
    std::optional<uint32_t> loop_start_bytes;
    std::optional<uint32_t> loop_length_bytes;
    std::optional<uint8_t> type;
    std::optional<std::vector<uint8_t>> data;  // written as the sample data instead of the coded pcm
};

struct XmInstrument {
    std::string name;
    std::vector<XmSample> samples;
    std::array<uint8_t, 96> sample_map{};  // sample number for each note
    XmEnvelope volume_envelope;
    XmEnvelope panning_envelope;
    uint8_t vibrato_type = 0;
    uint8_t vibrato_sweep = 0;
    uint8_t vibrato_depth = 0;
    uint8_t vibrato_rate = 0;
    uint16_t fadeout = 0;
    std::optional<uint16_t> sample_count;  // written instead of the number of samples
    // Header size; by default 263 with samples and 29 without. Bytes beyond what the header holds
    // are written as zeros (up to 1 MiB); a smaller size writes the header all the same.
    std::optional<uint32_t> header_size;
};

struct XmModule {
    std::string name;
    std::string tracker = "xm_writer";
    uint16_t version = 0x0104;
    uint16_t channels = 4;
    std::vector<uint8_t> orders{0};  // the first 256 are written
    uint16_t restart_position = 0;
    bool linear_frequencies = true;
    uint16_t speed = 6;
    uint16_t bpm = 125;
    std::vector<XmPattern> patterns;
    std::vector<XmInstrument> instruments;
    // Written instead of the values derived from the content.
    std::optional<std::string> signature;  // 17 bytes, "Extended Module: "
    uint32_t header_size = 276;            // bytes beyond the 276 that the header holds are zeros (up to 1 MiB)
    std::optional<uint16_t> song_length;
    std::optional<uint16_t> pattern_count;
    std::optional<uint16_t> instrument_count;

    // The cell of a pattern, sizing the pattern's cells to rows × channels on first use.
    XmCell& cell(int pattern, int row, int channel);
};

std::vector<uint8_t> write_xm(const XmModule& module);
