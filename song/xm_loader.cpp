// Reads one Extended Module (XM) through a StreamFile into a zero-filled Song: patterns unpacked
// into NoteCells, sample data widened and delta-decoded into signed 16-bit frames with a guard
// frame at loop_start + loop_length, loop points normalised to frames.
//
// Every count and index is checked here, once, so that the replay engine and the mixer index
// without tests. A value the engine cannot take is clamped, and each clamp says so; a count that
// no clamp can save fails the load with a reason. Data that ends after the song header is treated
// as absent from where it ends: the rest of the pattern cells stay empty, a sample is cut to the
// frames present, and the later samples and instruments have none; the report's warning says so.
// Each pattern is read from its header and its stored packed size, so damaged packed data costs
// that pattern's cells and nothing else; the warning names the pattern.
#include "song/xm_loader.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "records/records.h"
#include "sound/stream.h"

namespace reel {

static_assert(std::endian::native == std::endian::little, "16-bit sample data is read in place");

bool fail_load(reel_load_report* report, reel_load_error error, const char* format, ...) {
    report->error = error;
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(report->reason, sizeof report->reason, format, arguments);
    va_end(arguments);
    return false;
}

namespace {

constexpr char XM_SIGNATURE[] = "Extended Module: ";
constexpr int XM_SIGNATURE_LENGTH = 17;
constexpr uint16_t OLDEST_READ_VERSION = 0x0104;  // earlier versions order their data differently
constexpr int32_t HEADER_SIZE_OFFSET = 60;
constexpr int MAX_PATTERNS = 256;  // order entries are bytes
constexpr int MISSING_PATTERN_ROWS = 64;
constexpr uint8_t FILE_KEY_OFF = 97;
constexpr uint8_t MAX_INSTRUMENT_NUMBER = 128;
constexpr int SAMPLE_RESERVED = 1;
// Sample data that a sample source supplies is not in the file, so the file cannot bound it.
constexpr int64_t MAX_READER_SAMPLE_BYTES = int64_t{64} << 20;

// The loader's view of the stream: little-endian fields, read into zeroed values, and a note of
// whether the data ended (a short read, or a position no stream offset can name) or a read failed.
struct XmReader {
    StreamFile* file;
    bool ended = false;
    bool read_failed = false;
    int read_errno = 0;

    void read(void* buffer, int32_t count) {
        // Callbacks need not set errno; a stale value must not give a failed read a false reason.
        errno = 0;
        const int32_t got = stream_read(buffer, count, file);
        if (got < 0 && !read_failed) {
            read_failed = true;
            read_errno = errno;
        }
        if (got != count) ended = true;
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
    // A name that fills `text` but its last byte, ended by its first 0 and without trailing spaces.
    template <size_t size>
    void name(char (&text)[size]) {
        read(text, size - 1);
        text[size - 1] = '\0';
        for (int32_t end = int32_t(std::strlen(text)); end > 0 && text[end - 1] == ' '; --end) text[end - 1] = '\0';
    }
    void skip(int32_t count) { stream_seek(file, count, REEL_SEEK_CUR); }
    int64_t position() { return stream_tell(file); }
    // A position that no stream offset can name lies beyond the data.
    void seek_to(int64_t position) {
        if (position < 0 || position > INT32_MAX) {
            ended = true;
            return;
        }
        stream_seek(file, static_cast<int32_t>(position), REEL_SEEK_SET);
    }
    // True when the stream has `count` more bytes. Found by reading the last of them, because
    // the callbacks need not know where the data ends.
    bool holds(uint32_t count) {
        if (count == 0) return true;
        const int64_t here = position();
        const int64_t last = here + count - 1;
        if (last > INT32_MAX) return false;
        uint8_t byte = 0;
        stream_seek(file, static_cast<int32_t>(last), REEL_SEEK_SET);
        const bool present = stream_read(&byte, 1, file) == 1;
        stream_seek(file, static_cast<int32_t>(here), REEL_SEEK_SET);
        return present;
    }
    // How many of the next `count` bytes the stream has, without allocating for them.
    uint32_t bytes_present(uint32_t count) {
        // In 64 bits: the span 0..count may hold one value more than 32 bits can count.
        uint64_t low = 0;  // held
        uint64_t high = count;
        while (low < high) {
            const uint64_t middle = low + (high - low + 1) / 2;
            if (holds(uint32_t(middle))) {
                low = middle;
            } else {
                high = middle - 1;
            }
        }
        return uint32_t(low);
    }
};

struct Loader {
    Song* song;
    XmReader in;
    reel_load_report* report;
    int file_pattern_count = 0;

    // Notes what is missing or damaged and what that leaves out; only the first place counts.
    void warn(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        if (report->warning[0] != '\0') return;
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(report->warning, sizeof report->warning, format, arguments);
        va_end(arguments);
    }
    // A read error fails the load wherever it happens; the end of the data does not.
    bool read_failed() {
        if (!in.read_failed) return false;
        return !fail_load(report, REEL_LOAD_READ_ERROR, "read error%s%s", in.read_errno ? ": " : "",
                          in.read_errno ? std::strerror(in.read_errno) : "");
    }
};

// False for a module that the engine cannot play at all; otherwise clamps what it cannot take.
bool check_module_header(Loader& load, uint16_t channels) {
    Song* song = load.song;
    // Channel i drives Voice i, and a module without channels has nothing to play.
    if (channels < 1 || channels > MAX_CHANNELS) {
        return fail_load(load.report, REEL_LOAD_LIMIT, "%u channels: the engine plays 1 to %d", channels, MAX_CHANNELS);
    }
    song->channel_count = static_cast<int16_t>(channels);
    if (load.file_pattern_count > MAX_PATTERNS) {
        return fail_load(load.report, REEL_LOAD_LIMIT, "%d patterns: at most %d can be played", load.file_pattern_count,
                         MAX_PATTERNS);
    }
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
    song->default_bpm = std::clamp<int16_t>(song->default_bpm, REEL_MIN_BPM, REEL_MAX_BPM);
    return true;
}

// Reads the module header and the order table; the stream then stands at the first pattern.
bool read_module_header(Loader& load) {
    Song* song = load.song;
    XmReader& in = load.in;
    in.seek_to(0);
    char signature[XM_SIGNATURE_LENGTH]{};
    in.read(signature, XM_SIGNATURE_LENGTH);
    if (load.read_failed()) return false;
    if (std::memcmp(signature, XM_SIGNATURE, XM_SIGNATURE_LENGTH) != 0) {
        return fail_load(load.report, REEL_LOAD_NOT_XM, "not an XM module");
    }
    song->default_global_volume = 64;

    in.name(song->title);
    in.skip(1);  // 0x1A
    in.name(song->tracker);
    const uint16_t version = in.u16();
    const uint32_t header_size = in.u32();
    song->song_length = in.s16();
    song->restart_position = in.s16();
    const uint16_t channels = in.u16();
    load.file_pattern_count = in.u16();
    song->instrument_count = in.s16();
    song->flags = in.s16();
    song->default_speed = in.s16();
    song->default_bpm = in.s16();
    in.read(song->order_table, ORDER_TABLE_SIZE);
    if (load.read_failed()) return false;
    if (!in.ended && version < OLDEST_READ_VERSION) {
        return fail_load(load.report, REEL_LOAD_UNSUPPORTED_VERSION, "XM version %d.%02d is not supported (1.04 is)",
                         version >> 8, version & 0xFF);
    }
    if (in.ended) return fail_load(load.report, REEL_LOAD_HEADER_TRUNCATED, "the data ends inside the song header");
    if (!check_module_header(load, channels)) return false;
    in.seek_to(int64_t{HEADER_SIZE_OFFSET} + header_size);
    return true;
}

// Reads `count` cells from a pattern's `size` bytes of packed data and returns the bytes they
// take, or more than `size` when they would take more (damaged data): the cell that would run past
// the data and the later ones then stay empty. A cell the data ends inside stays empty too, as do
// the cells after it.
int read_cells(XmReader& in, NoteCell* cells, int count, int size) {
    int used = 0;
    for (int i = 0; i < count; ++i) {
        if (used == size) return size + 1;
        NoteCell& cell = cells[i];
        const uint8_t first = in.u8();
        const int fields = first & 0x80 ? std::popcount(unsigned(first & 0x1F)) : 4;
        used += 1 + fields;
        if (used > size) return used;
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
        if (in.ended) {
            cell = NoteCell{};
            return used;
        }
        if (cell.note == FILE_KEY_OFF) cell.note = KEY_OFF;
        if (cell.instrument > MAX_INSTRUMENT_NUMBER) cell.instrument = 0;
    }
    return used;
}

bool load_patterns(Loader& load) {
    Song* song = load.song;
    XmReader& in = load.in;
    int used_pattern_count = 0;
    for (int order = 0; order < song->song_length; ++order) {
        used_pattern_count = std::max(used_pattern_count, song->order_table[order] + 1);
    }
    song->pattern_count = std::max(load.file_pattern_count, used_pattern_count);
    song->patterns = new Pattern[song->pattern_count]{};
    // Patterns that the file lacks, or that come after the end of its data, have 64 empty rows.
    for (int p = 0; p < song->pattern_count; ++p) {
        song->patterns[p] = {MISSING_PATTERN_ROWS, empty_pattern_cells};
    }

    // Every stored cell takes at least a byte, so a whole pattern's packed data holds at least one
    // byte per cell. Cells beyond that are allocated for one pattern's worth in all: damaged
    // headers never make the loader allocate much more than the file holds.
    int64_t cells_beyond_the_data = int64_t{MAX_PATTERN_ROWS} * MAX_CHANNELS;
    const char* instruments_too = song->instrument_count > 0 ? ", and no instrument has samples" : "";
    for (int p = 0; p < load.file_pattern_count; ++p) {
        in.u32();  // pattern header length: the header is taken to be 9 bytes
        in.u8();   // packing type
        const int rows = in.u16();
        const int packed_size = in.u16();
        if (load.read_failed()) return false;
        if (in.ended) {
            load.warn("the data ends in pattern %d of %d: it and the later patterns are empty%s", p,
                      load.file_pattern_count, instruments_too);
            return true;
        }
        if (rows > MAX_PATTERN_ROWS) {
            return fail_load(load.report, REEL_LOAD_LIMIT, "pattern %d has %d rows: at most %d can be played", p, rows,
                             MAX_PATTERN_ROWS);
        }
        Pattern& pattern = song->patterns[p];
        // clamped: the engine reads a row of every pattern it plays; a pattern stored without
        // rows gets 64 empty ones, like a pattern that the file lacks.
        pattern.row_count = rows > 0 ? rows : MISSING_PATTERN_ROWS;
        // The next pattern starts where the stored size says, whatever its data decodes to.
        const int64_t next_pattern = in.position() + packed_size;
        if (packed_size == 0 || rows == 0) {
            in.seek_to(next_pattern);
            continue;
        }
        const int cell_count = song->channel_count * rows;
        const int64_t cells_unstored = std::max(0, cell_count - packed_size);
        int bytes_taken = packed_size + 1;  // over the allowance, a damaged pattern keeps no cells
        if (cells_unstored <= cells_beyond_the_data) {
            cells_beyond_the_data -= cells_unstored;
            pattern.cells = new NoteCell[cell_count]{};
            bytes_taken = read_cells(in, pattern.cells, cell_count, packed_size);
        }
        if (load.read_failed()) return false;
        if (in.ended) {
            load.warn("the data ends in pattern %d of %d: its remaining cells and the later patterns are empty%s", p,
                      load.file_pattern_count, instruments_too);
            return true;
        }
        if (bytes_taken > packed_size) {
            load.warn(
                "pattern %d of %d is damaged: its cells need more than its %d bytes of packed data, and those "
                "that do not fit are empty",
                p, load.file_pattern_count, packed_size);
        } else if (bytes_taken < packed_size) {
            load.warn(
                "pattern %d of %d is damaged: its cells take %d of its %d bytes of packed data, and the rest "
                "are skipped",
                p, load.file_pattern_count, bytes_taken, packed_size);
        }
        in.seek_to(next_pattern);
    }
    return true;
}

void read_envelope(XmReader& in, EnvelopePoint (&points)[MAX_ENVELOPE_POINTS]) {
    for (EnvelopePoint& point : points) {
        point.position = in.u16();
        point.value = in.u16();
    }
}

void clamp_envelope(uint8_t& point_count, uint8_t& sustain, uint8_t& loop_start, uint8_t& loop_end, uint8_t& flags) {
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

// Normalises the loop to frames within `length`; a sample without loop loops over all of it.
void clamp_loop(Sample& sample) {
    // clamped: an empty loop, or one that starts past the sample's end, is no loop.
    if (sample.loop_mode == LOOP_OFF || sample.loop_length == 0 || sample.loop_start >= sample.length) {
        sample.loop_start = 0;
        sample.loop_length = sample.length;
        sample.loop_mode = LOOP_OFF;
    } else if (sample.loop_length > sample.length - sample.loop_start) {
        // clamped: a loop that runs past the sample's end ends with the sample.
        sample.loop_length = sample.length - sample.loop_start;
    }
}

// Reads one 40-byte sample header; returns the size of the sample's data in the file.
uint32_t read_sample_header(XmReader& in, Sample& sample) {
    const uint32_t file_bytes = in.u32();
    sample.length = file_bytes;
    sample.loop_start = in.u32();
    sample.loop_length = in.u32();
    sample.volume = in.u8();
    sample.finetune = static_cast<int8_t>(in.u8());
    sample.bits = 8;
    sample.loop_mode = LOOP_OFF;
    const uint8_t type = in.u8();
    if (type & 0x01) sample.loop_mode = LOOP_FORWARD;
    if (type & 0x02) sample.loop_mode = LOOP_PINGPONG;
    if (type & 0x10) sample.bits = 16;
    sample.file_bits = sample.bits;
    if (sample.bits == 16) {
        sample.length /= 2;
        sample.loop_start /= 2;
        sample.loop_length /= 2;
    }
    clamp_loop(sample);
    sample.panning = in.u8();
    sample.relative_note = static_cast<int8_t>(in.u8());
    in.skip(SAMPLE_RESERVED);
    in.name(sample.name);
    return file_bytes;
}

// Keeps the first `frames` frames of a sample whose data ends early.
void cut_sample(Sample& sample, uint32_t frames) {
    sample.length = std::min(sample.length, frames);
    clamp_loop(sample);
}

// True when the stream has a sample source of its own.
bool reads_samples(const XmReader& in) { return in.file->callbacks.read_sample != nullptr; }

// Fills `buffer` with the sample's `byte_count` bytes, from the stream's sample source (plain PCM;
// the file's bytes are skipped) or from the file (delta-coded).
void fetch_sample_bytes(XmReader& in, void* buffer, int32_t byte_count, int32_t bits, int instrument_index,
                        int sample_index) {
    if (stream_read_sample(in.file, buffer, byte_count, bits, instrument_index, sample_index)) {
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
// frame; data that ends early cuts the sample to the frames present. `reader_budget` is what a
// sample source may still supply for the whole module.
bool load_sample_data(Loader& load, Sample& sample, uint32_t file_bytes, int instrument_index, int sample_index,
                      int64_t& reader_budget) {
    XmReader& in = load.in;
    bool data_ends = false;
    if (reads_samples(in)) {
        if (file_bytes > reader_budget) {
            return fail_load(load.report, REEL_LOAD_LIMIT, "the sample reader would supply more than %lld MB",
                             static_cast<long long>(MAX_READER_SAMPLE_BYTES >> 20));
        }
        reader_budget -= file_bytes;
    } else if (!in.holds(file_bytes)) {
        // Never allocate more than the file holds, however large the header says a sample is.
        const uint32_t frames = in.bytes_present(file_bytes) / (sample.bits / 8);
        load.warn(
            "the data ends in sample %d of instrument %d: it is cut to %u of %u frames, and later samples have no data",
            sample_index, instrument_index + 1, std::min(frames, sample.length), sample.length);
        cut_sample(sample, frames);
        data_ends = true;
    }

    const auto data_bytes = static_cast<int32_t>(sample.bits / 8 * sample.length);
    if (sample.length != 0) {
        sample.data = new int16_t[sample.length + SAMPLE_SPARE_FRAMES]{};
        if (sample.bits == 16) {
            fetch_sample_bytes(in, sample.data, data_bytes, 16, instrument_index, sample_index);
        } else {
            std::vector<int8_t> buffer(sample.length);
            fetch_sample_bytes(in, buffer.data(), data_bytes, 8, instrument_index, sample_index);
            for (uint32_t k = 0; k < sample.length; ++k) sample.data[k] = static_cast<int16_t>(buffer[k] * 256);
            sample.bits = 16;
        }
        if (!reads_samples(in)) delta_decode(sample.data, sample.length);
        const uint32_t end = sample.loop_start + sample.loop_length;
        sample.data[end] = sample.loop_mode == LOOP_PINGPONG ? sample.data[end - 1] : sample.data[sample.loop_start];
    }
    if (load.read_failed()) return false;
    // What follows lies beyond the data.
    if (data_ends) {
        in.ended = true;
        return true;
    }
    // An odd byte of 16-bit data holds no frame; skipping it keeps the next data in place.
    in.skip(static_cast<int32_t>(file_bytes - uint32_t(data_bytes)));
    return true;
}

// Points the slots from `sample_count` on at the silent sample.
void fill_unused_slots(Instrument& instrument) {
    std::fill(instrument.samples + instrument.sample_count, std::end(instrument.samples), &silent_sample);
}

// The data ended before instrument `index` had its samples: it and the later ones have none.
void lose_instruments_from(Loader& load, int index) {
    load.warn("the data ends in instrument %d of %d: it and the later instruments have no samples", index + 1,
              load.song->instrument_count);
    fill_unused_slots(load.song->instruments[index]);
}

bool load_instrument(Loader& load, int index, int64_t& reader_budget) {
    Song* song = load.song;
    XmReader& in = load.in;
    Instrument& instrument = song->instruments[index];
    const int64_t start = in.position();
    const uint32_t header_size = in.u32();
    in.name(instrument.name);
    in.u8();  // type
    const int sample_count = in.u16();
    if (load.read_failed()) return false;
    if (!in.ended && sample_count > INSTRUMENT_SAMPLE_SLOTS) {
        return fail_load(load.report, REEL_LOAD_LIMIT, "instrument %d has %d samples: at most %d can be played",
                         index + 1, sample_count, INSTRUMENT_SAMPLE_SLOTS);
    }
    const int64_t header_end = start + header_size;
    if (!in.ended && sample_count > 0) {
        read_instrument_header(in, instrument);
        in.seek_to(header_end);
    }
    if (in.ended) {
        lose_instruments_from(load, index);
        return !load.read_failed();
    }
    if (sample_count == 0) {
        fill_unused_slots(instrument);
        in.seek_to(header_end);
        return true;
    }

    // Slots stay null until their Sample exists, so that delete_song can undo any step.
    instrument.sample_count = sample_count;
    uint32_t file_bytes[INSTRUMENT_SAMPLE_SLOTS]{};
    for (int j = 0; j < sample_count; ++j) {
        instrument.samples[j] = new Sample{};
        file_bytes[j] = read_sample_header(in, *instrument.samples[j]);
        if (in.ended) {
            // Samples with whole headers stay, without data; this one goes.
            delete instrument.samples[j];
            instrument.samples[j] = nullptr;
            instrument.sample_count = j;
            load.warn(
                "the data ends in the sample headers of instrument %d of %d: its samples and the later ones have no "
                "data",
                index + 1, song->instrument_count);
            break;
        }
    }
    fill_unused_slots(instrument);
    for (int j = 0; j < instrument.sample_count; ++j) {
        Sample& sample = *instrument.samples[j];
        if (in.ended) {
            cut_sample(sample, 0);
            continue;
        }
        if (!load_sample_data(load, sample, file_bytes[j], index, j, reader_budget)) return false;
    }
    return !load.read_failed();
}

bool load_instruments(Loader& load) {
    Song* song = load.song;
    song->instruments = new Instrument[song->instrument_count]{};
    int64_t reader_budget = MAX_READER_SAMPLE_BYTES;
    for (int i = 0; i < song->instrument_count; ++i) {
        if (load.in.ended) {
            // Where the data ended before this instrument began, this is the first thing missing.
            lose_instruments_from(load, i);
        } else if (!load_instrument(load, i, reader_budget)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool xm_load(Song* song, StreamFile* file, reel_load_report* report) {
    Loader load{song, XmReader{file}, report};
    return read_module_header(load) && load_patterns(load) && load_instruments(load);
}

}  // namespace reel
