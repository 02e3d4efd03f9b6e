// Loading a Song from a stream, memory or a file, freeing one, and what an embedder may read of
// a loaded module.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>

#include "records/records.h"
#include "song/song_memory.h"
#include "song/xm_loader.h"
#include "sound/stream.h"

namespace reel {
namespace {

// Loads from an open stream (or reports why there is none) and closes it, whatever the result.
reel_song* load_and_close(StreamFile* file, reel_load_report* report) {
    // The Song is allocated without throwing, so running out of memory here becomes a report
    // instead of an exception. The stream is closed on this path too, because the caller has
    // handed it over whatever the result.
    auto* song = new (std::nothrow) Song{};
    if (!song) {
        stream_close(file);
        fail_load(report, REEL_LOAD_OUT_OF_MEMORY, "out of memory");
        return nullptr;
    }
    // A Song that is in no list links to itself, so a later list_remove on it leaves it as it is.
    song->next = song->prev = song;
    bool loaded;
    try {
        // xm_load may throw std::bad_alloc partway through a load. It is caught here so that the
        // partly built Song can still be released below.
        loaded = xm_load(song, file, report);
    } catch (const std::bad_alloc&) {
        // Every record is linked into the Song as soon as it exists, so delete_song can undo it.
        fail_load(report, REEL_LOAD_OUT_OF_MEMORY, "out of memory");
        loaded = false;
    }
    // The stream is closed on both outcomes, before the Song is returned or freed.
    stream_close(file);
    if (loaded) return handle_of(song);
    // A failed load may leave some records filled in. delete_song releases whatever was linked
    // into the Song, including null sample slots.
    delete_song(song);
    return nullptr;
}

// The caller's report, or a scratch one; cleared either way.
reel_load_report* start_report(reel_load_report* report, reel_load_report* scratch) {
    // With the scratch report as a fallback, every later fail_load call can write its report
    // without checking for null.
    reel_load_report* used = report ? report : scratch;
    *used = reel_load_report{};
    return used;
}

// Returns null for a null handle or for an index outside 0..instrument_count-1. The public
// instrument queries rely on this single check.
const Instrument* instrument_of(const reel_song* handle, int32_t instrument) {
    const Song* song = song_of(handle);
    if (!song || instrument < 0 || instrument >= song->instrument_count) return nullptr;
    return &song->instruments[instrument];
}

}  // namespace

// Title, tracker and order table are copied by value. The pattern and instrument arrays are shared
// by pointer, not duplicated, so the copy reads the same records. No play state is copied.
void share_module(Song* copy, const Song& song) {
    std::copy(std::begin(song.title), std::end(song.title), copy->title);
    std::copy(std::begin(song.tracker), std::end(song.tracker), copy->tracker);
    copy->patterns = song.patterns;
    copy->instruments = song.instruments;
    copy->song_length = song.song_length;
    copy->restart_position = song.restart_position;
    copy->channel_count = song.channel_count;
    copy->pattern_count = song.pattern_count;
    copy->instrument_count = song.instrument_count;
    copy->flags = song.flags;
    copy->default_speed = song.default_speed;
    copy->default_bpm = song.default_bpm;
    std::copy(std::begin(song.order_table), std::end(song.order_table), copy->order_table);
    copy->default_global_volume = song.default_global_volume;
}

// Frees the module data only; it does not unlink the Song from any list.
void delete_song(Song* song) {
    if (song->instruments) {
        for (int i = 0; i < song->instrument_count; ++i) {
            Instrument& instrument = song->instruments[i];
            for (int j = 0; j < instrument.sample_count; ++j) {
                // Null when a load ran out of memory before the Sample existed.
                if (!instrument.samples[j]) continue;
                delete[] instrument.samples[j]->data;
                delete instrument.samples[j];
            }
        }
        delete[] song->instruments;
    }
    if (song->patterns) {
        for (int p = 0; p < song->pattern_count; ++p) {
            // Patterns without cells of their own point at the shared empty_pattern_cells. That
            // array must never be deleted.
            if (song->patterns[p].cells != empty_pattern_cells) delete[] song->patterns[p].cells;
        }
        delete[] song->patterns;
    }
    delete song;
}

}  // namespace reel

using namespace reel;

reel_song* reel_song_load(const reel_stream* stream, const char* name, reel_load_report* report) {
    reel_load_report scratch;
    report = start_report(report, &scratch);
    // A null stream and a stream lacking a callback both fail here, with messages that tell the
    // two apart.
    if (!stream_complete(stream)) {
        fail_load(report, REEL_LOAD_BAD_ARGUMENT, stream ? "the stream lacks a callback" : "no stream");
        return nullptr;
    }
    if (!name) {
        fail_load(report, REEL_LOAD_BAD_ARGUMENT, "no name");
        return nullptr;
    }
    // Every argument check comes before this call, so a stream is only opened once the load can go
    // ahead.
    StreamFile* file = stream_open(stream, name);
    if (!file) {
        fail_load(report, REEL_LOAD_CANNOT_OPEN, "cannot open");
        return nullptr;
    }
    return load_and_close(file, report);
}

reel_song* reel_song_load_from_memory(const void* data, size_t size, reel_load_report* report) {
    reel_load_report scratch;
    report = start_report(report, &scratch);
    if (!data) {
        fail_load(report, REEL_LOAD_BAD_ARGUMENT, "no data");
        return nullptr;
    }
    StreamFile* file = stream_open_memory(data, size);
    if (!file) {
        fail_load(report, REEL_LOAD_OUT_OF_MEMORY, "out of memory");
        return nullptr;
    }
    return load_and_close(file, report);
}

reel_song* reel_song_load_from_file(const char* path, reel_load_report* report) {
    reel_load_report scratch;
    report = start_report(report, &scratch);
    if (!path) {
        fail_load(report, REEL_LOAD_BAD_ARGUMENT, "no path");
        return nullptr;
    }
    StreamFile* file = stream_open_file(path);
    if (!file) {
        // errno is read right after the failed open, before fail_load can change it. Out of memory
        // gets its own code and drops the "cannot open: " prefix, so the message is only the
        // system's error text.
        const bool no_memory = errno == ENOMEM;
        fail_load(report, no_memory ? REEL_LOAD_OUT_OF_MEMORY : REEL_LOAD_CANNOT_OPEN, "%s%s",
                  no_memory ? "" : "cannot open: ", std::strerror(errno));
        return nullptr;
    }
    return load_and_close(file, report);
}

// A null handle gives an empty string rather than null, so the result can always be printed.
const char* reel_song_title(const reel_song* song) { return song ? song_of(song)->title : ""; }

const char* reel_song_tracker(const reel_song* song) { return song ? song_of(song)->tracker : ""; }

int32_t reel_song_channel_count(const reel_song* song) { return song ? song_of(song)->channel_count : 0; }

// The order count is song_length, the number of entries of order_table in use, not
// ORDER_TABLE_SIZE.
int32_t reel_song_order_count(const reel_song* song) { return song ? song_of(song)->song_length : 0; }

int32_t reel_song_pattern_count(const reel_song* song) { return song ? song_of(song)->pattern_count : 0; }

int32_t reel_song_instrument_count(const reel_song* song) { return song ? song_of(song)->instrument_count : 0; }

int32_t reel_song_order_pattern(const reel_song* song, int32_t order) {
    // Returns -1 for a null handle or an order outside 0..song_length-1. Otherwise the result is
    // the table's byte, in the range 0..255.
    if (!song || order < 0 || order >= song_of(song)->song_length) return -1;
    return song_of(song)->order_table[order];
}

int32_t reel_song_pattern_rows(const reel_song* song, int32_t pattern) {
    // Returns 0 rows for a null handle or an unknown pattern.
    if (!song || pattern < 0 || pattern >= song_of(song)->pattern_count) return 0;
    return song_of(song)->patterns[pattern].row_count;
}

const char* reel_song_instrument_name(const reel_song* song, int32_t instrument) {
    const Instrument* found = instrument_of(song, instrument);
    return found ? found->name : "";
}

int32_t reel_song_sample_count(const reel_song* song, int32_t instrument) {
    const Instrument* found = instrument_of(song, instrument);
    return found ? found->sample_count : 0;
}

reel_error reel_song_sample_info(const reel_song* song, int32_t instrument, int32_t sample, reel_sample_info* info) {
    if (!song || !info) return REEL_ERROR_NULL;
    const Instrument* found = instrument_of(song, instrument);
    // The sample index is checked against sample_count, the number of slots the instrument
    // actually fills, not against INSTRUMENT_SAMPLE_SLOTS.
    if (!found || sample < 0 || sample >= found->sample_count) return REEL_ERROR_RANGE;
    const Sample& s = *found->samples[sample];
    // loop_mode is compared for equality, not tested as bit flags. LOOP_FORWARD (2) gives 1,
    // LOOP_PINGPONG (4) gives 2, and LOOP_OFF (1), 0 or any combination gives 0.
    const int32_t loop_mode = s.loop_mode == LOOP_FORWARD ? 1 : s.loop_mode == LOOP_PINGPONG ? 2 : 0;
    *info = reel_sample_info{s.name,   s.length,  s.loop_start, s.loop_length,   loop_mode,
                             s.volume, s.panning, s.finetune,   s.relative_note, s.file_bits};
    return REEL_OK;
}

reel_error reel_song_module_info(const reel_song* handle, reel_module_info* info) {
    if (!handle || !info) return REEL_ERROR_NULL;
    const Song* song = song_of(handle);
    *info = reel_module_info{song->restart_position, (song->flags & SONG_LINEAR_FREQUENCIES) != 0, song->default_speed,
                             song->default_bpm, song->default_global_volume};
    return REEL_OK;
}

namespace {

reel_envelope_info envelope_info(const EnvelopePoint (&points)[MAX_ENVELOPE_POINTS], int32_t count, int32_t sustain,
                                 int32_t loop_start, int32_t loop_end, int32_t flags) {
    // The point count, sustain and loop indices are passed through as stored.
    reel_envelope_info info{count, {}, {}, sustain, loop_start, loop_end, flags};
    // The static_assert ties the public array length to the engine's, so the copy loop below
    // cannot overrun either array.
    static_assert(REEL_ENVELOPE_POINTS == MAX_ENVELOPE_POINTS);
    // All twelve slots are copied whatever the count; the count says how many of them are in use.
    for (int32_t k = 0; k < MAX_ENVELOPE_POINTS; ++k) {
        info.position[k] = points[k].position;
        info.value[k] = points[k].value;
    }
    return info;
}

}  // namespace

reel_error reel_song_instrument_info(const reel_song* song, int32_t instrument, reel_instrument_info* info) {
    // A null handle or null info gives REEL_ERROR_NULL, while a bad instrument index gives
    // REEL_ERROR_RANGE.
    if (!song || !info) return REEL_ERROR_NULL;
    const Instrument* in = instrument_of(song, instrument);
    if (!in) return REEL_ERROR_RANGE;
    *info =
        reel_instrument_info{in->name,
                             in->sample_count,
                             in->fadeout,
                             in->vibrato_type,
                             in->vibrato_sweep,
                             in->vibrato_depth,
                             in->vibrato_rate,
                             envelope_info(in->volume_envelope, in->volume_point_count, in->volume_sustain,
                                           in->volume_loop_start, in->volume_loop_end, in->volume_envelope_flags),
                             envelope_info(in->panning_envelope, in->panning_point_count, in->panning_sustain,
                                           in->panning_loop_start, in->panning_loop_end, in->panning_envelope_flags)};
    return REEL_OK;
}
