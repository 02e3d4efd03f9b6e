// The in-memory form of a loaded XM module and its play state, and song control.
//
// Plain records without behaviour. Every record is allocated zero-filled (`new T{}`), so a
// field that no step sets is 0 or null. Pattern data is unpacked (one NoteCell per row and
// channel), all sample data is signed 16-bit with a guard frame at loop_start + loop_length,
// and every instrument has sixteen usable sample slots, so the replay engine and the mixer
// never test for missing data.
//
// Thread use: song_load runs anywhere (the Song it builds is not listed yet). song_play,
// song_stop, song_free and sample_free run on the main thread and hold the mixing thread off
// while they change shared data. song_set_bpm runs on either thread and never waits.
#pragma once

#include <cstdint>

struct MusicChannel;
struct StreamFile;

constexpr uint8_t KEY_OFF = 255;  // note 97 of the file

constexpr int16_t SONG_LINEAR_FREQUENCIES = 1;

constexpr uint8_t LOOP_OFF = 1;
constexpr uint8_t LOOP_FORWARD = 2;
constexpr uint8_t LOOP_PINGPONG = 4;

constexpr uint8_t ENVELOPE_ON = 1;
constexpr uint8_t ENVELOPE_SUSTAIN = 2;
constexpr uint8_t ENVELOPE_LOOP = 4;

constexpr int MAX_ENVELOPE_POINTS = 12;
constexpr int INSTRUMENT_SAMPLE_SLOTS = 16;
constexpr int ORDER_TABLE_SIZE = 256;
constexpr int SAMPLE_SPARE_FRAMES = 8;  // frames allocated past `length`; the first is the guard

struct NoteCell {
    uint8_t note;        // 0 none, 1..96 a note, KEY_OFF
    uint8_t instrument;  // 0 none, 1..128
    uint8_t volume;      // volume-column byte as stored
    uint8_t effect;
    uint8_t param;
};

struct Pattern {
    int32_t row_count;
    NoteCell* cells;  // row_count × channel_count, row by row
};

struct EnvelopePoint {
    uint16_t position;  // ticks from the start of the note
    uint16_t value;     // 0..64
};

struct Sample {
    int16_t* data;  // length frames + SAMPLE_SPARE_FRAMES; null when length is 0
    uint32_t length;
    uint32_t loop_start;
    uint32_t loop_length;
    uint8_t volume;
    int8_t finetune;
    int32_t panning;
    uint8_t bits;
    uint8_t loop_mode;
    int8_t relative_note;
};

struct Instrument {
    int32_t sample_count;
    Sample* samples[INSTRUMENT_SAMPLE_SLOTS];  // slots from sample_count on point at silent_sample
    uint8_t sample_map[96];
    EnvelopePoint volume_envelope[MAX_ENVELOPE_POINTS];
    EnvelopePoint panning_envelope[MAX_ENVELOPE_POINTS];
    uint8_t volume_point_count;
    uint8_t panning_point_count;
    uint8_t volume_sustain;
    uint8_t volume_loop_start;
    uint8_t volume_loop_end;
    uint8_t panning_sustain;
    uint8_t panning_loop_start;
    uint8_t panning_loop_end;
    uint8_t volume_envelope_flags;
    uint8_t panning_envelope_flags;
    uint8_t vibrato_type;
    uint8_t vibrato_sweep;
    uint8_t vibrato_depth;
    uint8_t vibrato_rate;
    uint16_t fadeout;  // twice the file's value, low 16 bits
};

// Optional sample source: fills `byte_count` bytes of plain PCM of width `bits` (8 or 16) for
// sample `sample_index` of instrument `instrument_index` (both zero-based).
using SampleReader = void (*)(void* buffer, int32_t byte_count, int32_t bits, int32_t instrument_index,
                              int32_t sample_index);

// A link of a circular doubly-linked list with a sentinel head. List nodes (Song, Voice) derive
// from it, so they begin with `next` and `prev`; a node in no list links to itself.
struct ListHead {
    ListHead* next;
    ListHead* prev;
};

struct Song;
using TickHandler = void (*)(Song* song);

struct Song : ListHead {
    Pattern* patterns;
    Instrument* instruments;
    MusicChannel* channels;  // only while started
    int32_t tick_samples_left;
    int32_t samples_per_tick;
    int16_t song_length;
    int16_t restart_position;
    int16_t channel_count;
    int32_t pattern_count;
    int16_t instrument_count;
    int16_t flags;
    int16_t default_speed;
    int16_t default_bpm;
    uint8_t order_table[ORDER_TABLE_SIZE];
    uint8_t default_global_volume;
    int32_t global_volume;
    uint8_t global_volume_slide;
    uint8_t playing;
    int32_t tick;
    int32_t speed;
    int32_t bpm;
    int32_t row;
    int32_t order;
    int32_t pattern_delay;
    int32_t next_row;
    int32_t next_order;
    int32_t loop_target_row;  // row that a pattern loop on the current row goes back to; -1 none
    TickHandler tick_handler;
    SampleReader sample_reader;
};

extern Sample silent_sample;
extern ListHead playing_songs;

constexpr int MAX_PATTERN_ROWS = 256;
constexpr int MAX_CHANNELS = 256;  // one Voice each
// All-zero cells for the largest pattern. Every pattern without cells of its own (stored without
// data or without rows, or named by the order table but missing) points here, so that a small
// file cannot make the loader allocate empty patterns without bound; song_free leaves it alone.
extern NoteCell empty_pattern_cells[MAX_PATTERN_ROWS * MAX_CHANNELS];

// Links `node` in front of `at`; given the head, it appends at the tail. Returns node.
ListHead* list_insert_before(ListHead* node, ListHead* at);
// Unlinks `node` and leaves it linked to itself; a node linked to itself stays as it is.
ListHead* list_remove(ListHead* node);

// Reads one XM module from `file` into the zero-filled `song`. False when the file is not a
// module or breaks a limit the engine cannot take; the Song may then be partly filled in a state
// that song_free releases.
bool xm_load(Song* song, StreamFile* file);

Song* song_load(const char* name, SampleReader sample_reader);
bool song_free(Song* song);
bool song_play(Song* song);
bool song_stop(Song* song);
void song_set_bpm(Song* song, int32_t bpm);
void sample_free(Sample* sample);
