// Song control: load, start, stop, retime and free a Song. The operations that change what the
// mixing thread reads (play, stop, free, sample_free) hold it off with snd_hold_mixing() for the
// whole change.
#include <algorithm>
#include <cstdint>
#include <new>

#include "replay/music_channel.h"
#include "song/song.h"
#include "sound/sound_system.h"
#include "sound/stream.h"
#include "sound/voice.h"

Song* song_load(const char* name, SampleReader sample_reader) {
    auto* song = new Song{};
    song->next = song->prev = song;
    StreamFile* file = stream_open(name);
    if (!file) {
        delete song;
        return nullptr;
    }
    song->sample_reader = sample_reader;
    bool loaded;
    try {
        loaded = xm_load(song, file);
    } catch (const std::bad_alloc&) {
        // Every record is linked into the Song as soon as it exists, so song_free can undo it.
        loaded = false;
    }
    stream_close(file);
    if (loaded) return song;
    song_free(song);
    return nullptr;
}

bool song_play(Song* song) {
    if (!song) return false;
    auto hold = snd_hold_mixing();
    // Without the Sound system's pool there are no Voices to bind the channels to.
    if (!voice_pool) return false;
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
    song->channels = new MusicChannel[song->channel_count]{};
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
        // The pool is gone when the Sound system was closed before the Song was stopped.
        if (voice_pool) {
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

void song_set_bpm(Song* song, int32_t bpm) {
    song->bpm = bpm;
    const double frames = (1000.0 / (bpm * static_cast<double>(0.4f))) * mixing_rate * static_cast<double>(0.001f);
    // At least one frame: on a tick of none the mixing thread would call the tick handler for ever
    // (a module's largest BPM at a low mixing rate).
    song->samples_per_tick = static_cast<int32_t>(std::clamp(frames, 1.0, static_cast<double>(INT32_MAX)));
}

void sample_free(Sample* sample) {
    if (!sample) return;
    auto hold = snd_hold_mixing();
    delete[] sample->data;
    delete sample;
}
