// Reads one Extended Module (XM) through the stream callbacks into a zero-filled Song: patterns
// unpacked into NoteCells, sample data widened and delta-decoded into signed 16-bit frames with
// a guard frame at loop_start + loop_length, loop points normalised to frames.
//
// Every count and index is checked here, once, so that the replay engine and the mixer index
// without tests. A file that ends before the loader has what it needs fails the load; a value
// the engine cannot take is clamped, and each clamp says so.
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "replay/replay.h"
#include "song/song.h"
#include "sound/stream.h"

static_assert(std::endian::native == std::endian::little, "16-bit sample data is read in place");

namespace {

constexpr char XM_SIGNATURE[] = "Extended Module: ";
constexpr int XM_SIGNATURE_LENGTH = 17;
constexpr int32_t HEADER_SIZE_OFFSET = 60;
constexpr int MAX_PATTERNS = 256;   // order entries are bytes
constexpr int MISSING_PATTERN_ROWS = 64;
constexpr uint8_t FILE_KEY_OFF = 97;
constexpr uint8_t MAX_INSTRUMENT_NUMBER = 128;
constexpr int16_t MAX_BPM = 255;  // the most the tempo command sets
constexpr int INSTRUMENT_NAME_AND_TYPE = 23;
constexpr int SAMPLE_RESERVED_AND_NAME = 23;
// Sample data that a SampleReader supplies is not in the file, so the file cannot bound it.
constexpr int64_t MAX_READER_SAMPLE_BYTES = int64_t{64} << 20;

// The loader's view of the stream: little-endian fields, read into zeroed values, and a note of
// whether any read came up short.
struct XmReader {
    StreamFile* file;
    bool truncated = false;

    void read(void* buffer, int32_t count) {
        if (stream_read(buffer, count, file) != count) truncated = true;
    }
    uint8_t u8() {
        uint8_t bytes[1]{};
        read(bytes, 1);
        return bytes[0];
    }
    uint16_t u16() {
        uint8_t bytes[2]{};
        read(bytes, 2);
        return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
    }
    int16_t s16() { return static_cast<int16_t>(u16()); }
    uint32_t u32() {
        uint8_t bytes[4]{};
        read(bytes, 4);
        return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    }
    void skip(int32_t count) { stream_seek(file, count, STREAM_SEEK_CUR); }
    int64_t position() { return stream_tell(file); }
    // False for a position that no stream offset can name.
    bool seek_to(int64_t position) {
        if (position < 0 || position > INT32_MAX) return false;
        stream_seek(file, static_cast<int32_t>(position), STREAM_SEEK_SET);
        return true;
    }
    // True when the stream has `count` more bytes. Found by reading the last of them, because
    // the callbacks need not know where the data ends.
    bool holds(uint32_t count) {
        if (count == 0) return true;
        int64_t here = position();
        uint8_t last = 0;
        if (!seek_to(here + count - 1)) return false;
        bool present = stream_read(&last, 1, file) == 1;
        seek_to(here);
        return present;
    }
};

// False for a module that the engine cannot play at all; otherwise clamps what it cannot take.
bool check_module_header(Song* song) {
    // Channel i drives Voice i, and a module without channels has nothing to play.
    if (song->channel_count < 1 || song->channel_count > MAX_CHANNELS) return false;
    // clamped: the order table holds 256 entries, and the engine needs at least one.
    song->song_length = std::clamp<int16_t>(song->song_length, 1, ORDER_TABLE_SIZE);
    // clamped: a restart position outside the song starts the song over.
    if (song->restart_position < 0 || song->restart_position >= song->song_length) song->restart_position = 0;
    // clamped: a negative instrument count means none, and cells name instruments 1..128 only,
    // so later ones could never play (and a small file could make the loader allocate them all).
    song->instrument_count = std::clamp<int16_t>(song->instrument_count, 0, int16_t{MAX_INSTRUMENT_NUMBER});
    // clamped: a BPM below 1 would make ticks of no frames, on which the mixing thread would spin;
    // one above 255, the most the tempo command sets, ticks of a few frames that multiply the
    // engine's work per block.
    song->default_bpm = std::clamp<int16_t>(song->default_bpm, 1, MAX_BPM);
    return true;
}

bool read_cells(XmReader& in, NoteCell* cells, int count) {
    for (int i = 0; i < count; ++i) {
        NoteCell& cell = cells[i];
        uint8_t first = in.u8();
        if (first & 0x80) {
            if (first & 0x01) cell.note = in.u8();
            if (first & 0x02) cell.instrument = in.u8();
            if (first & 0x04) cell.volume = in.u8();
            if (first & 0x08) cell.effect = in.u8();
            if (first & 0x10) cell.param = in.u8();
        } else {
            cell.note = first;
            cell.instrument = in.u8();
            cell.volume = in.u8();
            cell.effect = in.u8();
            cell.param = in.u8();
        }
        if (in.truncated) return false;
        if (cell.note == FILE_KEY_OFF) cell.note = KEY_OFF;
        if (cell.instrument > MAX_INSTRUMENT_NUMBER) cell.instrument = 0;
    }
    return true;
}

bool load_patterns(Song* song, XmReader& in, int file_pattern_count) {
    if (file_pattern_count > MAX_PATTERNS) return false;
    int used_pattern_count = 0;
    for (int order = 0; order < song->song_length; ++order) {
        used_pattern_count = std::max(used_pattern_count, song->order_table[order] + 1);
    }
    song->pattern_count = std::max(file_pattern_count, used_pattern_count);
    song->patterns = new Pattern[song->pattern_count]{};

    for (int p = 0; p < file_pattern_count; ++p) {
        in.u32();  // pattern header length: the header is taken to be 9 bytes
        in.u8();   // packing type
        int rows = in.u16();
        int packed_size = in.u16();
        if (in.truncated || rows > MAX_PATTERN_ROWS) return false;
        Pattern& pattern = song->patterns[p];
        // clamped: the engine reads a row of every pattern it plays; a pattern stored without
        // rows gets 64 empty ones, like a pattern that the file lacks.
        pattern.row_count = rows > 0 ? rows : MISSING_PATTERN_ROWS;
        if (packed_size == 0 || rows == 0) {
            pattern.cells = empty_pattern_cells;
            continue;
        }
        pattern.cells = new NoteCell[song->channel_count * rows]{};
        if (!read_cells(in, pattern.cells, song->channel_count * rows)) return false;
    }
    for (int p = file_pattern_count; p < used_pattern_count; ++p) {
        song->patterns[p].row_count = MISSING_PATTERN_ROWS;
        song->patterns[p].cells = empty_pattern_cells;
    }
    return true;
}

void read_envelope(XmReader& in, EnvelopePoint (&points)[MAX_ENVELOPE_POINTS]) {
    for (EnvelopePoint& point : points) {
        point.position = in.u16();
        point.value = in.u16();
    }
}

void clamp_envelope(uint8_t& point_count, uint8_t& sustain, uint8_t& loop_start, uint8_t& loop_end,
                    uint8_t& flags) {
    // clamped: an envelope has room for 12 points.
    point_count = std::min<uint8_t>(point_count, MAX_ENVELOPE_POINTS);
    // clamped: sustain and loop indices name one of the 12 stored points.
    sustain = std::min<uint8_t>(sustain, MAX_ENVELOPE_POINTS - 1);
    loop_start = std::min<uint8_t>(loop_start, MAX_ENVELOPE_POINTS - 1);
    loop_end = std::min<uint8_t>(loop_end, MAX_ENVELOPE_POINTS - 1);
    if (point_count < 2) flags = 0;
}

// Reads the instrument header from the number of samples' successor on; the stream stands just
// after the number of samples.
void read_instrument_header(XmReader& in, Instrument& instrument) {
    in.u32();  // sample header size: sample headers are taken to be 40 bytes
    in.read(instrument.sample_map, sizeof instrument.sample_map);
    read_envelope(in, instrument.volume_envelope);
    read_envelope(in, instrument.panning_envelope);
    instrument.volume_point_count = in.u8();
    instrument.panning_point_count = in.u8();
    instrument.volume_sustain = in.u8();
    instrument.volume_loop_start = in.u8();
    instrument.volume_loop_end = in.u8();
    instrument.panning_sustain = in.u8();
    instrument.panning_loop_start = in.u8();
    instrument.panning_loop_end = in.u8();
    instrument.volume_envelope_flags = in.u8();
    instrument.panning_envelope_flags = in.u8();
    instrument.vibrato_type = in.u8();
    instrument.vibrato_sweep = in.u8();
    instrument.vibrato_depth = in.u8();
    instrument.vibrato_rate = in.u8();
    instrument.fadeout = static_cast<uint16_t>(in.u16() * 2);
    clamp_envelope(instrument.volume_point_count, instrument.volume_sustain, instrument.volume_loop_start,
                   instrument.volume_loop_end, instrument.volume_envelope_flags);
    clamp_envelope(instrument.panning_point_count, instrument.panning_sustain, instrument.panning_loop_start,
                   instrument.panning_loop_end, instrument.panning_envelope_flags);
}

// Reads one 40-byte sample header; returns the size of the sample's data in the file.
uint32_t read_sample_header(XmReader& in, Sample& sample) {
    uint32_t file_bytes = in.u32();
    sample.length = file_bytes;
    sample.loop_start = in.u32();
    sample.loop_length = in.u32();
    sample.volume = in.u8();
    sample.finetune = static_cast<int8_t>(in.u8());
    sample.bits = 8;
    sample.loop_mode = LOOP_OFF;
    uint8_t type = in.u8();
    if (type & 0x01) sample.loop_mode = LOOP_FORWARD;
    if (type & 0x02) sample.loop_mode = LOOP_PINGPONG;
    if (type & 0x10) sample.bits = 16;
    if (sample.loop_mode == LOOP_OFF) {
        sample.loop_start = 0;
        sample.loop_length = sample.length;
    }
    if (sample.bits == 16) {
        sample.length /= 2;
        sample.loop_start /= 2;
        sample.loop_length /= 2;
    }
    if (sample.loop_length == 0) {
        sample.loop_start = 0;
        sample.loop_length = sample.length;
        sample.loop_mode = LOOP_OFF;
    }
    if (sample.loop_start >= sample.length) {
        // clamped: a loop that starts past the sample's end is no loop.
        sample.loop_start = 0;
        sample.loop_length = sample.length;
        sample.loop_mode = LOOP_OFF;
    } else if (sample.loop_length > sample.length - sample.loop_start) {
        // clamped: a loop that runs past the sample's end ends with the sample.
        sample.loop_length = sample.length - sample.loop_start;
    }
    sample.panning = in.u8();
    sample.relative_note = static_cast<int8_t>(in.u8());
    in.skip(SAMPLE_RESERVED_AND_NAME);
    return file_bytes;
}

// Fills `buffer` with the sample's `byte_count` bytes, from the Song's SampleReader (plain PCM;
// the file's bytes are skipped) or from the file (delta-coded).
void fetch_sample_bytes(const Song* song, XmReader& in, void* buffer, int32_t byte_count, int32_t bits,
                        int instrument_index, int sample_index) {
    if (song->sample_reader) {
        song->sample_reader(buffer, byte_count, bits, instrument_index, sample_index);
        in.skip(byte_count);
    } else {
        in.read(buffer, byte_count);
    }
}

void delta_decode(int16_t* frames, uint32_t length) {
    uint16_t sum = 0;
    for (uint32_t k = 0; k < length; ++k) {
        sum = static_cast<uint16_t>(sum + static_cast<uint16_t>(frames[k]));
        frames[k] = static_cast<int16_t>(sum);
    }
}

// Reads the sample's data (`file_bytes` in the file) into 16-bit frames and writes its guard
// frame. `reader_budget` is what a SampleReader may still supply for the whole module.
bool load_sample_data(const Song* song, XmReader& in, Sample& sample, uint32_t file_bytes,
                      int instrument_index, int sample_index, int64_t& reader_budget) {
    // Never allocate more than the file holds, however large the header says a sample is.
    if (song->sample_reader) {
        if (file_bytes > reader_budget) return false;
        reader_budget -= file_bytes;
    } else if (!in.holds(file_bytes)) {
        return false;
    }

    auto data_bytes = static_cast<int32_t>(sample.bits / 8 * sample.length);
    if (sample.length != 0) {
        sample.data = new int16_t[sample.length + SAMPLE_SPARE_FRAMES]{};
        if (sample.bits == 16) {
            fetch_sample_bytes(song, in, sample.data, data_bytes, 16, instrument_index, sample_index);
        } else {
            std::vector<int8_t> buffer((sample.length + SAMPLE_SPARE_FRAMES) * sizeof(int16_t));
            fetch_sample_bytes(song, in, buffer.data(), data_bytes, 8, instrument_index, sample_index);
            for (uint32_t k = 0; k < sample.length; ++k) sample.data[k] = static_cast<int16_t>(buffer[k] * 256);
            sample.bits = 16;
        }
        if (!song->sample_reader) delta_decode(sample.data, sample.length);
        uint32_t end = sample.loop_start + sample.loop_length;
        sample.data[end] = sample.loop_mode == LOOP_PINGPONG ? sample.data[end - 1] : sample.data[sample.loop_start];
    }
    // An odd byte of 16-bit data holds no frame; skipping it keeps the next data in place.
    in.skip(static_cast<int32_t>(file_bytes) - data_bytes);
    return !in.truncated;
}

bool load_instrument(Song* song, XmReader& in, int index, int64_t& reader_budget) {
    Instrument& instrument = song->instruments[index];
    int64_t start = in.position();
    uint32_t header_size = in.u32();
    in.skip(INSTRUMENT_NAME_AND_TYPE);
    int sample_count = in.u16();
    if (in.truncated || sample_count > INSTRUMENT_SAMPLE_SLOTS) return false;
    instrument.sample_count = sample_count;
    int64_t header_end = start + header_size;
    if (sample_count == 0) {
        std::fill(std::begin(instrument.samples), std::end(instrument.samples), &silent_sample);
        return in.seek_to(header_end);
    }

    read_instrument_header(in, instrument);
    if (in.truncated || !in.seek_to(header_end)) return false;
    uint32_t file_bytes[INSTRUMENT_SAMPLE_SLOTS]{};
    for (int j = 0; j < sample_count; ++j) {
        instrument.samples[j] = new Sample{};
        file_bytes[j] = read_sample_header(in, *instrument.samples[j]);
        if (in.truncated) return false;
    }
    std::fill(instrument.samples + sample_count, std::end(instrument.samples), &silent_sample);
    for (int j = 0; j < sample_count; ++j) {
        if (!load_sample_data(song, in, *instrument.samples[j], file_bytes[j], index, j, reader_budget)) return false;
    }
    return true;
}

}  // namespace

bool xm_load(Song* song, StreamFile* file) {
    XmReader in{file};
    in.seek_to(0);
    char signature[XM_SIGNATURE_LENGTH]{};
    in.read(signature, XM_SIGNATURE_LENGTH);
    if (std::memcmp(signature, XM_SIGNATURE, XM_SIGNATURE_LENGTH) != 0) return false;
    song->tick_handler = song_tick;
    song->default_global_volume = 64;

    in.seek_to(HEADER_SIZE_OFFSET);
    uint32_t header_size = in.u32();
    song->song_length = in.s16();
    song->restart_position = in.s16();
    song->channel_count = in.s16();
    int file_pattern_count = in.u16();
    song->instrument_count = in.s16();
    song->flags = in.s16();
    song->default_speed = in.s16();
    song->default_bpm = in.s16();
    in.read(song->order_table, ORDER_TABLE_SIZE);
    if (in.truncated || !check_module_header(song)) return false;
    if (!in.seek_to(int64_t{HEADER_SIZE_OFFSET} + header_size)) return false;
    if (!load_patterns(song, in, file_pattern_count)) return false;

    song->instruments = new Instrument[song->instrument_count]{};
    int64_t reader_budget = MAX_READER_SAMPLE_BYTES;
    for (int i = 0; i < song->instrument_count; ++i) {
        if (!load_instrument(song, in, i, reader_budget)) return false;
    }
    return true;
}
