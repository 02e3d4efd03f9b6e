/*
 * Serialises an XmModule into the bytes of an Extended Module file. The file header comes first,
 * then every pattern, then every instrument, each instrument followed by all of its sample headers
 * and then all of its sample data. ByteWriter collects little-endian fields into a single growing
 * vector. Optional fields in the module, pattern, instrument and sample structures replace the
 * values that would otherwise be computed (counts, sizes, types, raw data), so headers can state
 * values that differ from the content. pad_to fills each header with zeros up to the size it
 * states.
 */
#include "tools/xm_writer/xm_writer.h"

#include <algorithm>

namespace {

constexpr char SIGNATURE[] = "Extended Module: ";
// Counted after the 60 bytes of signature, name, the 0x1A byte, tracker and version: 4 + 8 fields
// × 2 bytes + 256 orders = 276.
constexpr uint32_t FILE_HEADER_BYTES = 276;  // from offset 60 to the end of the order table
constexpr uint32_t INSTRUMENT_HEADER_BYTES = 263;
// Header size, 22-byte name, one byte and the sample count: 4 + 22 + 1 + 2 = 29, so an empty
// instrument needs no padding.
constexpr uint32_t EMPTY_INSTRUMENT_HEADER_BYTES = 29;
// Length, loop start and loop length (4 bytes each), six single bytes and a 22-byte name: 12 + 6 +
// 22 = 40.
constexpr uint32_t SAMPLE_HEADER_BYTES = 40;
constexpr int MAX_ENVELOPE_POINTS = 12;
// Stated header sizes above 1 MiB are not padded to, so a huge stated size does not make the
// writer allocate that much.
constexpr size_t MAX_PADDING = 1 << 20;

struct ByteWriter {
    std::vector<uint8_t> bytes;

    void u8(uint8_t value) { bytes.push_back(value); }
    void u16(uint16_t value) {
        u8(static_cast<uint8_t>(value));
        u8(static_cast<uint8_t>(value >> 8));
    }
    void u32(uint32_t value) {
        u16(static_cast<uint16_t>(value));
        u16(static_cast<uint16_t>(value >> 16));
    }
    void text(const std::string& value, size_t size) {
        // Names are cut or padded with zero bytes to exactly `size`; a name as long as `size` gets
        // no terminating zero.
        for (size_t i = 0; i < size; ++i) u8(i < value.size() ? static_cast<uint8_t>(value[i]) : 0);
    }
    void append(const std::vector<uint8_t>& data) { bytes.insert(bytes.end(), data.begin(), data.end()); }
    // Zeros up to `size` bytes counted from `start`; sizes beyond MAX_PADDING are only written
    // into the header, as a damaged file would state them.
    void pad_to(size_t start, size_t size) {
        // Never shrinks: if more than `size` bytes have already been written since `start`,
        // nothing changes.
        if (size <= MAX_PADDING && bytes.size() < start + size) bytes.resize(start + size, 0);
    }
};

void write_packed_cell(ByteWriter& out, const XmCell& cell) {
    uint8_t fields[] = {cell.note, cell.instrument, cell.volume, cell.effect, cell.param};
    // Bit 7 marks a packed cell; bits 0 to 4 flag note, instrument, volume, effect and param, in
    // that order, when nonzero.
    uint8_t mask = 0x80;
    for (int i = 0; i < 5; ++i) {
        if (fields[i]) mask |= static_cast<uint8_t>(1 << i);
    }
    // All five present: the plain form is shorter by one byte, unless the note looks like a mask.
    if (mask == 0x9F && !(cell.note & 0x80)) {
        // The unpacked form takes 5 bytes, one fewer than a 0x9F mask followed by five fields.
        for (uint8_t field : fields) out.u8(field);
        return;
    }
    // Note 49 with instrument 1 and nothing else gives mask 0x83 followed by 49 and 1; an empty
    // cell is the single byte 0x80.
    out.u8(mask);
    for (uint8_t field : fields) {
        if (field) out.u8(field);
    }
}

std::vector<uint8_t> pattern_data(const XmPattern& pattern) {
    // Raw data replaces the cells entirely, even when it does not match the rows and channels.
    if (pattern.data) return *pattern.data;
    ByteWriter out;
    for (const XmCell& cell : pattern.cells) {
        if (pattern.packed) {
            write_packed_cell(out, cell);
        } else {
            for (uint8_t field : {cell.note, cell.instrument, cell.volume, cell.effect, cell.param}) out.u8(field);
        }
    }
    return out.bytes;
}

void write_pattern(ByteWriter& out, const XmPattern& pattern) {
    std::vector<uint8_t> data = pattern_data(pattern);
    // The pattern header is 9 bytes: this length, the packing byte (0), the row count and the data
    // size.
    out.u32(9);
    out.u8(0);
    out.u16(pattern.rows);
    out.u16(static_cast<uint16_t>(data.size()));
    out.append(data);
}

void write_envelope_points(ByteWriter& out, const XmEnvelope& envelope) {
    for (int i = 0; i < MAX_ENVELOPE_POINTS; ++i) {
        // Exactly 12 points are always written; slots past the given points are zero, and points
        // past 12 are dropped.
        XmEnvelopePoint point = i < static_cast<int>(envelope.points.size()) ? envelope.points[i] : XmEnvelopePoint{};
        out.u16(point.position);
        out.u16(point.value);
    }
}

uint8_t point_count(const XmEnvelope& envelope) {
    // The stated count can be overridden to differ from the points written.
    return envelope.point_count.value_or(
        static_cast<uint8_t>(std::min<size_t>(envelope.points.size(), MAX_ENVELOPE_POINTS)));
}

uint32_t frame_bytes(const XmSample& sample) { return sample.sixteen_bit ? 2 : 1; }

std::vector<uint8_t> sample_data(const XmSample& sample) {
    if (sample.data) return *sample.data;
    ByteWriter out;
    int16_t previous = 0;
    for (int16_t frame : sample.pcm) {
        // Each frame is stored as its difference from the previous one, modulo 2^16: frames 10,
        // 12, 5 give 10, 2, 0xFFF9.
        auto delta = static_cast<uint16_t>(static_cast<uint16_t>(frame) - static_cast<uint16_t>(previous));
        if (sample.sixteen_bit) {
            out.u16(delta);
        } else {
            // In 8-bit samples only the low byte of the delta is kept, so frame values must fit in
            // a signed byte.
            out.u8(static_cast<uint8_t>(delta));
        }
        previous = frame;
    }
    return out.bytes;
}

void write_sample_header(ByteWriter& out, const XmSample& sample) {
    uint32_t width = frame_bytes(sample);
    // The low bits carry the loop kind's value; 0x10 marks 16-bit data.
    uint8_t type = static_cast<uint8_t>(sample.loop) | (sample.sixteen_bit ? 0x10 : 0);
    // Lengths and loop points are kept in frames and stored in bytes: 1000 frames of 16-bit data
    // give 2000.
    out.u32(sample.length_bytes.value_or(static_cast<uint32_t>(sample.pcm.size()) * width));
    out.u32(sample.loop_start_bytes.value_or(sample.loop_start * width));
    out.u32(sample.loop_length_bytes.value_or(sample.loop_length * width));
    out.u8(sample.volume);
    out.u8(static_cast<uint8_t>(sample.finetune));
    out.u8(sample.type.value_or(type));
    out.u8(sample.panning);
    out.u8(static_cast<uint8_t>(sample.relative_note));
    // A zero byte sits between the relative note and the name.
    out.u8(0);
    out.text(sample.name, 22);
}

void write_instrument(ByteWriter& out, const XmInstrument& instrument) {
    size_t start = out.bytes.size();
    // A stated sample count above zero also selects the full header, even when no samples are
    // given.
    bool has_samples = !instrument.samples.empty() || instrument.sample_count.value_or(0) > 0;
    uint32_t header_size =
        instrument.header_size.value_or(has_samples ? INSTRUMENT_HEADER_BYTES : EMPTY_INSTRUMENT_HEADER_BYTES);
    out.u32(header_size);
    out.text(instrument.name, 22);
    out.u8(0);
    // The count that is written may differ from the number of sample headers that follow.
    out.u16(instrument.sample_count.value_or(static_cast<uint16_t>(instrument.samples.size())));
    if (has_samples) {
        out.u32(SAMPLE_HEADER_BYTES);
        // Each entry of the sample map is written as one byte.
        for (uint8_t entry : instrument.sample_map) out.u8(entry);
        write_envelope_points(out, instrument.volume_envelope);
        write_envelope_points(out, instrument.panning_envelope);
        out.u8(point_count(instrument.volume_envelope));
        out.u8(point_count(instrument.panning_envelope));
        for (const XmEnvelope* envelope : {&instrument.volume_envelope, &instrument.panning_envelope}) {
            out.u8(envelope->sustain);
            out.u8(envelope->loop_start);
            out.u8(envelope->loop_end);
        }
        out.u8(instrument.volume_envelope.flags);
        out.u8(instrument.panning_envelope.flags);
        out.u8(instrument.vibrato_type);
        out.u8(instrument.vibrato_sweep);
        out.u8(instrument.vibrato_depth);
        out.u8(instrument.vibrato_rate);
        out.u16(instrument.fadeout);
    }
    // Zero-fills the rest of the stated header size past the fields just written; a smaller stated
    // size leaves those fields in place.
    out.pad_to(start, header_size);
    for (const XmSample& sample : instrument.samples) write_sample_header(out, sample);
    // All sample data follows all sample headers, in the same order as the headers.
    for (const XmSample& sample : instrument.samples) out.append(sample_data(sample));
}

}  // namespace

XmCell& XmModule::cell(int pattern, int row, int channel) {
    XmPattern& target = patterns.at(static_cast<size_t>(pattern));
    // Cells are row-major and sized rows × channels on every call, which fills new slots with
    // empty cells.
    target.cells.resize(static_cast<size_t>(target.rows) * channels);
    // Row 3, channel 2 in an 8-channel module is cell 26; at() throws std::out_of_range for a bad
    // pattern or index.
    return target.cells.at(static_cast<size_t>(row) * channels + static_cast<size_t>(channel));
}

std::vector<uint8_t> write_xm(const XmModule& module) {
    ByteWriter out;
    out.text(module.signature.value_or(SIGNATURE), 17);
    out.text(module.name, 20);
    out.u8(0x1A);
    out.text(module.tracker, 20);
    out.u16(module.version);
    size_t header_start = out.bytes.size();
    // The header size is counted from here, the start of this field.
    out.u32(module.header_size);
    // The order table holds at most 256 entries, so longer order lists are cut to that length.
    out.u16(module.song_length.value_or(static_cast<uint16_t>(std::min<size_t>(module.orders.size(), 256))));
    out.u16(module.restart_position);
    out.u16(module.channels);
    out.u16(module.pattern_count.value_or(static_cast<uint16_t>(module.patterns.size())));
    out.u16(module.instrument_count.value_or(static_cast<uint16_t>(module.instruments.size())));
    out.u16(module.linear_frequencies ? 1 : 0);
    out.u16(module.speed);
    out.u16(module.bpm);
    // Exactly 256 order bytes are always written, with zeros past the given orders.
    for (size_t i = 0; i < 256; ++i) out.u8(i < module.orders.size() ? module.orders[i] : 0);
    // A stated header size below 276 is written as it is but removes nothing; a larger one is
    // padded with zeros after the order table.
    out.pad_to(header_start, std::max(module.header_size, FILE_HEADER_BYTES));
    for (const XmPattern& pattern : module.patterns) write_pattern(out, pattern);
    for (const XmInstrument& instrument : module.instruments) write_instrument(out, instrument);
    return out.bytes;
}
