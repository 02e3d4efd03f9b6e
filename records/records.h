// The in-memory form of a loaded XM module and its play state: plain records, the vocabulary
// every folder of the engine shares. Embedders see a Song only as the opaque reel_song.
//
// Every record is allocated zero-filled (`new T{}`), so a field that no step sets is 0 or null.
// Pattern data is unpacked (one NoteCell per row and channel), all sample data is signed 16-bit
// with a guard frame at loop_start + loop_length, and every instrument has sixteen usable sample
// slots, so the replay engine and the mixer never test for missing data.
//
// A started Song's fields change under its player's hold (player/player.h).
#pragma once

#include <atomic>
#include <cstdint>

#include <reel/reel.h>

namespace reel {

struct MusicChannel;
struct Voice;
struct Player;
struct SongEndWatch;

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
constexpr int MAX_PATTERN_ROWS = 256;
constexpr int MAX_CHANNELS = 256;         // one Voice each
constexpr int SONG_NAME_SIZE = 21;        // title and tracker: 20 characters and a terminating 0
constexpr int INSTRUMENT_NAME_SIZE = 23;  // instrument and sample names: 22 characters and a 0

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
    uint8_t bits;       // of `data`: 16 once loaded
    uint8_t file_bits;  // of the module's data: 8 or 16
    uint8_t loop_mode;
    int8_t relative_note;
    char name[INSTRUMENT_NAME_SIZE];
};

struct Instrument {
    char name[INSTRUMENT_NAME_SIZE];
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

// A link of a circular doubly-linked list with a sentinel head. List nodes (Song, Voice) derive
// from it, so they begin with `next` and `prev`; a node in no list links to itself.
struct ListHead {
    ListHead* next;
    ListHead* prev;
};

// What a block of a player's output held of a started Song: where the block begins in the
// player's output and in the Song's time, how far the Song's time moved in it, and the row
// being played when it began. The last few blocks' marks tell what the device plays now.
struct BlockMark {
    int64_t output_frame;
    int64_t song_frame;
    int32_t frames;
    int32_t order;
    int32_t row;
};

// More than a player's ring holds, so the block a device plays always has its mark.
constexpr int BLOCK_MARKS = 32;

struct Song : ListHead {  // linked into its player's started Songs
    char title[SONG_NAME_SIZE];
    char tracker[SONG_NAME_SIZE];
    Pattern* patterns;
    Instrument* instruments;
    MusicChannel* channels;       // only while started
    Voice* voices;                // its own, one per channel, only while started in a player with voices of its own
    std::atomic<Player*> player;  // the player it is started in, or null
    int32_t rate;                 // the player's, which sets samples_per_tick; 0 before a first start
    bool has_end_rule;            // else it loops for ever
    reel_end_rule end_rule;
    SongEndWatch* end_watch;       // the present play's, when it has an end rule
    int64_t time_frames;           // frames of it mixed since it started, moved by seeks and jumps
    int64_t jump_time;             // the time at which the tick after a jump by hand starts; -1 none
    BlockMark marks[BLOCK_MARKS];  // of the last blocks, a ring
    uint8_t channel_muted[MAX_CHANNELS];
    uint8_t channel_soloed[MAX_CHANNELS];
    int32_t soloed_count;
    reel_row_callback row_callback;  // null: none
    void* row_user;
    int32_t mark_count;  // marks made since the play or the output began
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
    uint8_t in_block;  // mixed in the block being mixed: playing when it began, until it ends
    int32_t tick;
    int32_t speed;
    int32_t bpm;
    int32_t row;
    int32_t order;
    int32_t pattern_delay;
    int32_t next_row;
    int32_t next_order;
    int32_t loop_target_row;  // row that a pattern loop on the current row goes back to; -1 none
};

// Stands in every sample slot an instrument does not use; never written, never freed.
extern Sample silent_sample;
// All-zero cells for the largest pattern. Every pattern without cells of its own (stored without
// data or without rows, missing from the file, or past where the file ends) points here, so that
// a small file cannot make the loader allocate empty patterns without bound; delete_song leaves it
// alone. Never written either.
extern NoteCell empty_pattern_cells[MAX_PATTERN_ROWS * MAX_CHANNELS];

// Links `node` in front of `at`; given the head, it appends at the tail. Returns node.
ListHead* list_insert_before(ListHead* node, ListHead* at);
// Unlinks `node` and leaves it linked to itself; a node linked to itself stays as it is.
ListHead* list_remove(ListHead* node);

// The engine's handles are the embedder's opaque ones.
inline Song* song_of(reel_song* song) { return reinterpret_cast<Song*>(song); }
inline const Song* song_of(const reel_song* song) { return reinterpret_cast<const Song*>(song); }
inline reel_song* handle_of(Song* song) { return reinterpret_cast<reel_song*>(song); }

}  // namespace reel
