// Song control: load, start, stop, retime and free a Song, and what an embedder may read of one.
// The operations that change what the mixing thread reads (play, stop, free, pause, set_order,
// set_bpm, sample_free) hold it off with snd_hold_mixing() for the whole change.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "replay/music_channel.h"
#include "song/song_state.h"
#include "song/xm_loader.h"
#include "sound/sound_system.h"
#include "sound/stream.h"
#include "sound/voice.h"

namespace {

// Loads from an open stream (or reports why there is none) and closes it, whatever the result.
Song* load_and_close(StreamFile* file, SampleReader sample_reader, SongLoadReport* report) {
    auto* song = new (std::nothrow) Song{};
    if (!song) {
        stream_close(file);
        fail_load(report, SONG_LOAD_OUT_OF_MEMORY, "out of memory");
        return nullptr;
    }
    song->next = song->prev = song;
    song->sample_reader = sample_reader;
    bool loaded;
    try {
        loaded = xm_load(song, file, report);
    } catch (const std::bad_alloc&) {
        // Every record is linked into the Song as soon as it exists, so song_free can undo it.
        fail_load(report, SONG_LOAD_OUT_OF_MEMORY, "out of memory");
        loaded = false;
    }
    stream_close(file);
    if (loaded) return song;
    song_free(song);
    return nullptr;
}

// The caller's report, or a scratch one; cleared either way.
SongLoadReport* start_report(SongLoadReport* report, SongLoadReport* scratch) {
    SongLoadReport* used = report ? report : scratch;
    *used = SongLoadReport{};
    return used;
}

}  // namespace

Song* song_load(const char* name, SampleReader sample_reader) {
    return song_load_from_stream(name, sample_reader, nullptr);
}

Song* song_load_from_stream(const char* name, SampleReader sample_reader, SongLoadReport* report) {
    SongLoadReport scratch;
    report = start_report(report, &scratch);
    if (!snd_stream_callbacks_registered()) {
        fail_load(report, SONG_LOAD_BAD_ARGUMENT, "no stream callbacks are registered");
        return nullptr;
    }
    if (!name) {
        fail_load(report, SONG_LOAD_BAD_ARGUMENT, "no name");
        return nullptr;
    }
    StreamFile* file = stream_open(name);
    if (!file) {
        fail_load(report, SONG_LOAD_CANNOT_OPEN, "cannot open");
        return nullptr;
    }
    return load_and_close(file, sample_reader, report);
}

Song* song_load_from_memory(const void* data, size_t size, SongLoadReport* report) {
    SongLoadReport scratch;
    report = start_report(report, &scratch);
    if (!data) {
        fail_load(report, SONG_LOAD_BAD_ARGUMENT, "no data");
        return nullptr;
    }
    StreamFile* file = stream_open_memory(data, size);
    if (!file) {
        fail_load(report, SONG_LOAD_OUT_OF_MEMORY, "out of memory");
        return nullptr;
    }
    return load_and_close(file, nullptr, report);
}

Song* song_load_from_file(const char* path, SongLoadReport* report) {
    SongLoadReport scratch;
    report = start_report(report, &scratch);
    if (!path) {
        fail_load(report, SONG_LOAD_BAD_ARGUMENT, "no path");
        return nullptr;
    }
    StreamFile* file = stream_open_file(path);
    if (!file) {
        const bool no_memory = errno == ENOMEM;
        fail_load(report, no_memory ? SONG_LOAD_OUT_OF_MEMORY : SONG_LOAD_CANNOT_OPEN, "%s%s",
                  no_memory ? "" : "cannot open: ", std::strerror(errno));
        return nullptr;
    }
    return load_and_close(file, nullptr, report);
}

bool song_play(Song* song) {
    if (!song) return false;
    auto hold = snd_hold_mixing();
    // Without an open Sound system there are no Voices to bind the channels to.
    if (!snd_is_open()) return false;
    auto* channels = new (std::nothrow) MusicChannel[song->channel_count]{};
    if (!channels) return false;
    song_stop(song);
    song->global_volume = song->default_global_volume;
    song->next_row = -1;
    song->next_order = -1;
    song->loop_target_row = -1;
    song->speed = song->default_speed;
    song->row = 0;
    song->order = 0;
    song->tick_samples_left = 0;
    song->tick = 0;
    song->pattern_delay = 0;
    song_set_bpm(song, song->default_bpm);
    song->channels = channels;
    for (int i = 0; i < song->channel_count; ++i) {
        song->channels[i].voice = &voice_pool[i];
        song->channels[i].voice_index = i;
    }
    list_insert_before(song, &playing_songs);
    song->playing = 1;
    return true;
}

bool song_stop(Song* song) {
    if (!song) return false;
    auto hold = snd_hold_mixing();
    list_remove(song);
    song->playing = 0;
    if (song->channels) {
        // The pool is idle when the Sound system was closed before the Song was stopped.
        if (snd_is_open()) {
            for (int i = 0; i < song->channel_count; ++i) voice_stop(i);
        }
        delete[] song->channels;
        song->channels = nullptr;
    }
    return true;
}

bool song_free(Song* song) {
    if (!song) return false;
    auto hold = snd_hold_mixing();
    song_stop(song);
    if (song->instruments) {
        for (int i = 0; i < song->instrument_count; ++i) {
            Instrument& instrument = song->instruments[i];
            for (int j = 0; j < instrument.sample_count; ++j) sample_free(instrument.samples[j]);
        }
        delete[] song->instruments;
    }
    if (song->patterns) {
        for (int p = 0; p < song->pattern_count; ++p) {
            if (song->patterns[p].cells != empty_pattern_cells) delete[] song->patterns[p].cells;
        }
        delete[] song->patterns;
    }
    delete song;
    return true;
}

bool song_pause(Song* song, bool paused) {
    if (!song) return false;
    auto hold = snd_hold_mixing();
    // A started Song has channels; the block fill skips one that is not playing.
    if (!song->channels) return false;
    song->playing = paused ? 0 : 1;
    return true;
}

bool song_set_order(Song* song, int32_t order) {
    if (!song) return false;
    auto hold = snd_hold_mixing();
    if (!song->channels || order < 0 || order >= song->song_length) return false;
    song->next_order = order;
    song->next_row = 0;
    song->loop_target_row = -1;
    song->tick = 0;
    song->pattern_delay = 0;
    return true;
}

bool song_set_bpm(Song* song, int32_t bpm) {
    // Outside this range a tick would last hours (0 makes one of INT32_MAX frames that no later
    // tempo shortens) or a frame (a negative or huge BPM), multiplying the engine's work.
    if (!song || bpm < SONG_MIN_BPM || bpm > SONG_MAX_BPM) return false;
    static_assert(SND_MIN_RATE * 5 / (2 * SONG_MAX_BPM) >= 1, "the shortest tick lasts at least one frame");
    auto hold = snd_hold_mixing();
    song->bpm = bpm;
    song->samples_per_tick =
        static_cast<int32_t>((1000.0 / (bpm * static_cast<double>(0.4f))) * mixing_rate * static_cast<double>(0.001f));
    return true;
}

void sample_free(Sample* sample) {
    if (!sample) return;
    auto hold = snd_hold_mixing();
    delete[] sample->data;
    delete sample;
}

const char* song_title(const Song* song) { return song ? song->title : ""; }

const char* song_tracker(const Song* song) { return song ? song->tracker : ""; }

int32_t song_channel_count(const Song* song) { return song ? song->channel_count : 0; }

int32_t song_order_count(const Song* song) { return song ? song->song_length : 0; }

bool song_get_position(const Song* song, SongPosition* position) {
    if (!song || !position) return false;
    auto hold = snd_hold_mixing();
    // A Song gets its tempo when it is first started.
    const bool never_started = song->bpm == 0;
    const int32_t order = never_started ? 0 : song->order;
    *position = SongPosition{order, song->order_table[std::clamp<int32_t>(order, 0, ORDER_TABLE_SIZE - 1)],
                             never_started ? 0 : song->row, never_started ? song->default_speed : song->speed,
                             never_started ? song->default_bpm : song->bpm};
    return true;
}
