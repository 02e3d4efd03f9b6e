/* reel: an Extended Module (XM) replay engine and software mixer, for C and C++.
 *
 * Load a module (reel_song) from memory, a file or your own stream; open a player (reel_player)
 * at a rate; start the Song in it; then either pull rendered frames into your own buffer
 * (reel_player_render) or give the player an output device, which its own mixing thread keeps
 * fed (<reel/sdl_output.h> has an SDL2 device, and a stream from SDL's own callback). Output is
 * interleaved signed 16-bit stereo (or, pulled, float stereo or 16-bit mono) at any rate from
 * REEL_MIN_RATE to REEL_MAX_RATE.
 *
 *     reel_load_report report;
 *     reel_song* song = reel_song_load_from_file("tune.xm", &report);
 *     if (song == NULL) { fprintf(stderr, "tune.xm: %s\n", report.reason); return 1; }
 *     reel_player_options options = reel_player_default_options(44100);
 *     reel_error error;
 *     reel_player* player = reel_player_open(&options, &error);
 *     if (player == NULL) { fprintf(stderr, "%s\n", reel_error_text(error)); return 1; }
 *     reel_end_rule once = {sizeof once, 1, 0};
 *     reel_song_set_end_rule(song, &once);
 *     reel_player_play(player, song);
 *     int16_t frames[2 * 1024];
 *     int32_t count;
 *     while ((count = reel_player_render(player, frames, 1024)) > 0) consume(frames, count);
 *     reel_player_close(player);
 *     reel_song_free(song);
 *
 * Objects. Everything a player mixes with belongs to it: its rate, voices, buffers, started Songs,
 * output device and mixing thread. The library keeps no mutable state of its own, so any number
 * of players play at once, on as many threads as the caller likes. A Song plays in one player at
 * a time; a player plays any number of Songs at once, each on voices of its own (unless the
 * player shares its voices: REEL_PLAYER_SHARED_VOICES).
 *
 * Threads. Load anywhere: loading needs no player. The calls on one player, and on the Songs
 * started in it, may come from different threads: the player takes them one at a time, and a
 * control call waits at most for the block being mixed. Calls that start, stop or free one Song
 * come from one thread at a time.
 *
 * Errors are values: a reel_error (REEL_OK, or why not; reel_error_text says it in words), a null
 * pointer with a reel_error or a load report beside it, or a negative count. No function throws,
 * aborts or prints, and each one says what it does with null and out-of-range arguments.
 *
 * Records that may grow (options, devices, streams, end rules, times) begin with `size`, which the
 * caller sets to sizeof the record it was built with; reel reads and writes no field beyond it.
 */
#ifndef REEL_REEL_H
#define REEL_REEL_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include <reel/version.h>

#if defined(REEL_BUILDING_LIBRARY)
#define REEL_API __attribute__((visibility("default")))
#else
#define REEL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Version and errors ----------------------------------------------------------------------- */

/* The library's version, "MAJOR.MINOR.PATCH", and as a number (REEL_MAKE_VERSION) for comparing
 * with REEL_VERSION_NUMBER, the headers' own. */
REEL_API const char* reel_version(void);
REEL_API uint32_t reel_version_number(void);

typedef enum reel_error {
    REEL_OK = 0,
    REEL_ERROR_NULL,          /* a pointer the call needs is null */
    REEL_ERROR_RANGE,         /* a number outside its range: a rate, an order, a tempo */
    REEL_ERROR_RECORD,        /* a record too small for its first version (its `size`), or a device without
                                 open, position or close */
    REEL_ERROR_DEVICE,        /* the output device cannot open */
    REEL_ERROR_THREAD,        /* the system cannot start the mixing thread */
    REEL_ERROR_OUT_OF_MEMORY,
    REEL_ERROR_OTHER_PLAYER,  /* the Song plays in another player */
    REEL_ERROR_NOT_STARTED,   /* the Song is not started in any player */
    REEL_ERROR_NOT_PULLED,    /* the player has a mixing thread of its own: it cannot be pulled */
    REEL_ERROR_NO_OUTPUT,     /* the player has no output (reel_player_reopen gives it one) */
    REEL_ERROR_SHARING        /* a reopen that would change whether the player shares its voices */
} reel_error;

/* The error in words ("the output device cannot be opened"); never null. */
REEL_API const char* reel_error_text(reel_error error);

/* A loaded module and its play state. */
typedef struct reel_song reel_song;
/* What mixes started Songs into frames, and plays them on its own thread or hands them out. */
typedef struct reel_player reel_player;

/* ---- Loading ----------------------------------------------------------------------------------- */

enum { REEL_SEEK_SET = 0, REEL_SEEK_CUR = 1, REEL_SEEK_END = 2 };

/* How reel_song_load reads a module by name: five callbacks over the caller's storage, and an
 * optional source of sample data. Each callback gets `user` back. They run on the loading thread
 * during the load only. */
typedef struct reel_stream {
    uint32_t size; /* sizeof(reel_stream) */
    /* Opens `name`; a handle, or null when it cannot be opened. */
    void* (*open)(void* user, const char* name);
    void (*close)(void* user, void* handle);
    /* Reads up to `count` bytes into `buffer`: the number read (fewer at the end of the data), or
     * negative for a read error. */
    int32_t (*read)(void* user, void* handle, void* buffer, int32_t count);
    /* Moves to `offset` from the start (REEL_SEEK_SET), from the position (REEL_SEEK_CUR) or to the
     * end (REEL_SEEK_END). The loader never seeks from the end. */
    void (*seek)(void* user, void* handle, int32_t offset, int32_t mode);
    int32_t (*tell)(void* user, void* handle);
    /* Optional (may be null): fills `byte_count` bytes of plain PCM of width `bits` (8 or 16) for
     * sample `sample_index` of instrument `instrument_index` (both from 0); the module's own
     * sample bytes are then skipped. At most 64 MB in all per module. */
    void (*read_sample)(void* user, void* buffer, int32_t byte_count, int32_t bits, int32_t instrument_index,
                        int32_t sample_index);
    void* user;
} reel_stream;

typedef enum reel_load_error {
    REEL_LOAD_OK = 0,
    REEL_LOAD_BAD_ARGUMENT,        /* a null name, data, path or stream, or a stream without a callback */
    REEL_LOAD_CANNOT_OPEN,         /* the open callback or the file system refused the name */
    REEL_LOAD_READ_ERROR,          /* the stream reported a read error */
    REEL_LOAD_NOT_XM,              /* no "Extended Module: " signature */
    REEL_LOAD_UNSUPPORTED_VERSION, /* a format version before 1.04, laid out differently */
    REEL_LOAD_HEADER_TRUNCATED,    /* the data ends inside the song header */
    REEL_LOAD_LIMIT,               /* a count beyond what the engine takes (the reason names it) */
    REEL_LOAD_OUT_OF_MEMORY
} reel_load_error;

enum { REEL_LOAD_TEXT_SIZE = 160 };

/* What a load made of the data. */
typedef struct reel_load_report {
    reel_load_error error;
    /* Why the load failed, in words ("not an XM module"); empty when it loaded. */
    char reason[REEL_LOAD_TEXT_SIZE];
    /* What was missing or damaged when a module whose data ends early, or whose packed pattern
     * data is damaged, loaded all the same: the first such place, numbered as xminfo lists it
     * (patterns and samples from 0, instruments from 1); empty when the module is whole. Missing
     * or damaged pattern data plays as empty cells, missing samples as silence. */
    char warning[REEL_LOAD_TEXT_SIZE];
} reel_load_report;

/* Loads the module `name` through `stream`. Returns the Song (loaded, in no player) or null.
 * `report` may be null; it is filled whether or not the load succeeds. Any thread. */
REEL_API reel_song* reel_song_load(const reel_stream* stream, const char* name, reel_load_report* report);
/* Callbacks over the file system for reel_song_load: the name is a file path. They ignore `user`,
 * so a copy may add a sample source with a user pointer of its own. A file that cannot seek
 * fails with a read error (reel_song_load_from_file reads such a file whole). Never null. */
REEL_API const reel_stream* reel_file_stream(void);
/* Loads a module from `size` bytes at `data`, which need only live during the call. */
REEL_API reel_song* reel_song_load_from_memory(const void* data, size_t size, reel_load_report* report);
/* Loads the module file at `path` (UTF-8 on Windows too); a file that cannot seek (a pipe, a
 * FIFO) is read whole first, up to 512 MiB. */
REEL_API reel_song* reel_song_load_from_file(const char* path, reel_load_report* report);

/* Stops `song` if it is started and frees it with everything it owns; nothing for null. */
REEL_API void reel_song_free(reel_song* song);

/* ---- What a loaded module holds (any thread; valid while the Song lives) -------------------- */

/* The module's title and the name of the program that wrote it, as stored (at most 20
 * characters, trailing spaces removed); "" for null. */
REEL_API const char* reel_song_title(const reel_song* song);
REEL_API const char* reel_song_tracker(const reel_song* song);
/* Pattern channels (1..256), entries of the order table (1..256), patterns and instruments; 0
 * for null. */
REEL_API int32_t reel_song_channel_count(const reel_song* song);
REEL_API int32_t reel_song_order_count(const reel_song* song);
REEL_API int32_t reel_song_pattern_count(const reel_song* song);
REEL_API int32_t reel_song_instrument_count(const reel_song* song);
/* The pattern that order `order` names (0..255); -1 for null or an order outside the song. */
REEL_API int32_t reel_song_order_pattern(const reel_song* song, int32_t order);
/* Rows of pattern `pattern`; 0 for null or a pattern outside the song. */
REEL_API int32_t reel_song_pattern_rows(const reel_song* song, int32_t pattern);
/* The name of instrument `instrument` (from 0) and its count of samples; "" and 0 for null or an
 * instrument outside the song. */
REEL_API const char* reel_song_instrument_name(const reel_song* song, int32_t instrument);
REEL_API int32_t reel_song_sample_count(const reel_song* song, int32_t instrument);

/* The module's header, as loaded. */
typedef struct reel_module_info {
    int32_t restart_position;  /* the order a song that runs off its end goes back to */
    bool linear_frequencies;   /* the linear frequency table, else the Amiga one */
    int32_t speed;             /* ticks per row at the start */
    int32_t bpm;               /* tempo at the start */
    int32_t global_volume;     /* 0..64 at the start */
} reel_module_info;

/* REEL_ERROR_NULL, and `info` untouched, when either is null. */
REEL_API reel_error reel_song_module_info(const reel_song* song, reel_module_info* info);

enum { REEL_ENVELOPE_POINTS = 12 };
enum { REEL_ENVELOPE_ON = 1, REEL_ENVELOPE_SUSTAIN = 2, REEL_ENVELOPE_LOOP = 4 };

/* An instrument's volume or panning envelope. */
typedef struct reel_envelope_info {
    int32_t point_count;                       /* 0..REEL_ENVELOPE_POINTS */
    uint16_t position[REEL_ENVELOPE_POINTS];   /* ticks from the start of the note */
    uint16_t value[REEL_ENVELOPE_POINTS];      /* 0..64 */
    int32_t sustain, loop_start, loop_end;     /* point numbers */
    int32_t flags;                             /* REEL_ENVELOPE_ON, _SUSTAIN, _LOOP */
} reel_envelope_info;

typedef struct reel_instrument_info {
    const char* name;  /* at most 22 characters */
    int32_t sample_count;
    int32_t fadeout;   /* volume lost per tick after a release, of 65,536 */
    int32_t vibrato_type, vibrato_sweep, vibrato_depth, vibrato_rate;  /* the automatic vibrato */
    reel_envelope_info volume_envelope;
    reel_envelope_info panning_envelope;
} reel_instrument_info;

/* Instrument `instrument` (from 0). REEL_ERROR_NULL for null arguments, REEL_ERROR_RANGE for an
 * instrument outside the song (`info` untouched then). */
REEL_API reel_error reel_song_instrument_info(const reel_song* song, int32_t instrument, reel_instrument_info* info);

/* One sample of an instrument, as loaded. */
typedef struct reel_sample_info {
    const char* name;      /* at most 22 characters */
    uint32_t length;       /* frames */
    uint32_t loop_start;   /* frames; 0 without a loop */
    uint32_t loop_length;  /* frames; without a loop, the whole sample */
    int32_t loop_mode;     /* 0 none, 1 forward, 2 ping-pong */
    int32_t volume;        /* 0..64 */
    int32_t panning;       /* 0..255 */
    int32_t finetune;      /* -128..127 */
    int32_t relative_note; /* -128..127 */
    int32_t file_bits;     /* 8 or 16: the width of the module's own data */
} reel_sample_info;

/* Sample `sample` of instrument `instrument` (both from 0). REEL_ERROR_NULL for null arguments,
 * REEL_ERROR_RANGE for an instrument or sample outside the song (`info` untouched then). */
REEL_API reel_error reel_song_sample_info(const reel_song* song, int32_t instrument, int32_t sample,
                                          reel_sample_info* info);

/* ---- Players ----------------------------------------------------------------------------------- */

enum { REEL_MIN_RATE = 8000, REEL_MAX_RATE = 96000 };

/* An output device that plays one looping ring of 16-bit stereo frames, which the player's
 * mixing thread keeps filling ahead of it. The player copies this record; `context` is passed
 * back. */
typedef struct reel_output_device {
    uint32_t size; /* sizeof(reel_output_device) */
    /* Opens the device for `rate` Hz and starts playing the `ring_bytes` bytes at `ring` from the
     * start, over and over, until close; the ring stays in place until then. Returns a handle,
     * or null when the device cannot be opened. */
    void* (*open)(void* context, int32_t rate, const int16_t* ring, uint32_t ring_bytes);
    /* Bytes played since open: a count that only grows. Called from the mixing thread too. */
    uint64_t (*position)(void* handle);
    /* Stops playing and closes. */
    void (*close)(void* handle);
    /* Optional (may be null): raises the calling thread's priority for real-time work; false when
     * that is not granted, and the player then asks the system itself. Mixing thread. */
    bool (*raise_thread_priority)(void* context);
    void* context;
} reel_output_device;

/* Every started Song's channel i drives the player's voice i (of 256), so Songs started together
 * share voices, and every voice is cut at every Song's tick boundaries: the design of programs
 * written for the classic calls (<reel/classic.h>). Without it each Song brings voices of its own
 * when it starts (one per channel: a player has as many as its Songs need, bounded only by
 * memory) and sounds exactly as when it plays alone. */
enum { REEL_PLAYER_SHARED_VOICES = 1 };

/* What reel_player_render writes. */
typedef enum reel_format {
    REEL_FORMAT_S16_STEREO = 0, /* interleaved signed 16-bit stereo: left, right */
    /* Interleaved 32-bit float stereo, full scale 1.0 and not clipped: the mix after the gain and
     * the separation, before the 16-bit step (which scales it by 32,768, rounds to nearest, ties
     * to even, and clips). */
    REEL_FORMAT_F32_STEREO = 1,
    /* Signed 16-bit mono: (left + right) / 2 of that mix, rounded and clipped as above. */
    REEL_FORMAT_S16_MONO = 2
} reel_format;

typedef struct reel_player_options {
    uint32_t size; /* sizeof(reel_player_options) */
    int32_t rate;  /* REEL_MIN_RATE..REEL_MAX_RATE */
    /* Null: the caller pulls frames with reel_player_render. Otherwise the player opens this
     * device and its own mixing thread keeps its ring of about 400 ms filled ahead of it. */
    const reel_output_device* device;
    uint32_t flags; /* REEL_PLAYER_SHARED_VOICES or 0 */
    /* What a pulled player renders (a reel_format); a device takes REEL_FORMAT_S16_STEREO only. */
    int32_t format;
} reel_player_options;

/* Options for a player at `rate` Hz that the caller pulls, without shared voices, in
 * REEL_FORMAT_S16_STEREO. */
REEL_API reel_player_options reel_player_default_options(int32_t rate);

/* Opens a player. Null, with the reason in `error` (may be null), for null options, a rate out of
 * range, a device that is incomplete or cannot open, a thread that cannot start, or no memory. */
REEL_API reel_player* reel_player_open(const reel_player_options* options, reel_error* error);
/* Gives `player` another rate or output (device or pulling) in place: its mixing thread and
 * device, if any, stop and close, and its started Songs go on where they were at the new rate
 * (with their voices silenced). Null options leave the player without output until the next
 * reopen: it cannot be pulled then, and a Song cannot start in it. Options it refuses (as
 * reel_player_open would, or flags that change: REEL_ERROR_SHARING) leave the player as it was; a
 * device that cannot open, a thread that cannot start or no memory leave it without output. */
REEL_API reel_error reel_player_reopen(reel_player* player, const reel_player_options* options);
/* Stops the player's Songs (they stay loaded), its thread and device, and frees it; nothing for
 * null. */
REEL_API void reel_player_close(reel_player* player);

/* The player's rate in Hz, 0 for null or a player without output. */
REEL_API int32_t reel_player_rate(const reel_player* player);
/* The player's format (a reel_format), -1 for null or a player without output. */
REEL_API int32_t reel_player_format(const reel_player* player);
/* The frames a player mixes at a time at `rate` Hz: 20 ms, rounded up to a multiple of 4 (884 at
 * 44,100 Hz); 0 for a rate out of range. */
REEL_API int32_t reel_block_frames(int32_t rate);

/* Renders the next `frame_count` frames of every started Song into `frames`, in the player's
 * format (for REEL_FORMAT_S16_STEREO 2 × frame_count values: left, right). Mixing happens in whole blocks (reel_block_frames), and what a call does
 * not take is kept for the next: any sequence of calls gives the same frames. So song control is
 * heard from the next block on: frames already mixed come first. Returns the frames written:
 * frame_count, or fewer when every started Song of the player has ended (reel_song_set_end_rule)
 * and 0 from then on, until a Song starts or is sought (the rest of the block in which the last
 * one ended is then dropped, so the new sound comes at once) or the ended ones are stopped (which
 * gives silence). A player with no started Song renders silence. 0 for a count of 0 or less, or a
 * negative reel_error, writing nothing: -REEL_ERROR_NULL for null arguments,
 * -REEL_ERROR_NOT_PULLED for a player with a device, -REEL_ERROR_NO_OUTPUT. */
REEL_API int32_t reel_player_render(reel_player* player, void* frames, int32_t frame_count);

/* For a device whose position moves only when its owner moves it: waits until the mixing thread
 * has filled every block due at the device's present position. REEL_OK at once for a player
 * without a mixing thread; REEL_ERROR_NULL for null. */
REEL_API reel_error reel_player_wait_for_mixing(reel_player* player);
/* Blocks (reel_block_frames each) that the device began to play before the mixing thread had
 * refilled them since the player last opened its device, because the thread was held off or
 * starved of time: each of them sounds as it did one ring (about 400 ms) earlier. 0 for null. */
REEL_API uint64_t reel_player_late_blocks(const reel_player* player);
/* The player's voices that are playing a sample now; 0 for null or without output. */
REEL_API int32_t reel_player_voices_playing(const reel_player* player);

/* ---- What a listener sets ---------------------------------------------------------------------- */

/* Gains reel_player_set_gain takes. */
#define REEL_MIN_GAIN_DB (-100.0)
#define REEL_MAX_GAIN_DB 24.0

/* The player's master gain in decibels, applied to the float mix before the output step from
 * the next block on; 0, the default, leaves the mix untouched. REEL_ERROR_RANGE, and the gain as
 * it was, outside REEL_MIN_GAIN_DB..REEL_MAX_GAIN_DB or for a NaN. */
REEL_API reel_error reel_player_set_gain(reel_player* player, double decibels);
/* Stereo separation from 0 to 100 %, applied to the finished float mix from the next block on:
 * with M = (L + R) / 2, L' = M + s (L − M) and R' = M + s (R − M). 100, the default, leaves the
 * mix untouched; 0 gives the same left and right. REEL_ERROR_RANGE outside 0..100. */
REEL_API reel_error reel_player_set_separation(reel_player* player, int32_t percent);

/* Mutes or unmutes pattern channel `channel` (from 0) of `song`: its voice is not mixed, while
 * its replay goes on, so an unmuted channel is heard at once, where it would be. A soloed channel
 * (solo true) silences every channel that is not soloed; a channel is heard when it is not muted
 * and either no channel is soloed or it is. Both stay with the Song (they work on a Song in no
 * player) and take effect from the next block. In a player that shares its voices, voice i follows
 * channel i of the last started Song that has one. REEL_ERROR_RANGE for a channel outside the
 * song. */
REEL_API reel_error reel_song_mute_channel(reel_song* song, int32_t channel, bool muted);
REEL_API reel_error reel_song_solo_channel(reel_song* song, int32_t channel, bool solo);

/* Has the player measure each channel's level (reel_channel_state's `level`) from the next block
 * on; off by default, when it costs nothing. Measuring mixes every voice a second time. */
REEL_API reel_error reel_player_measure_levels(reel_player* player, bool on);

/* A pattern channel of a started Song, as the last block mixed left it: what a visualiser shows. */
typedef struct reel_channel_state {
    uint32_t size;      /* sizeof(reel_channel_state) */
    int32_t note;       /* the last note played, 1..96 (49 is C-4); 0 none */
    int32_t instrument; /* 1..128; 0 none */
    int32_t volume;     /* 0..64 */
    int32_t panning;    /* 0..255, 128 the centre */
    /* The peak of its voice's contribution to the mix in that block, after volume and panning,
     * before the master gain: 1.0 is full scale. 0 unless the player measures levels, and for
     * a channel not heard. */
    float level;
    bool heard;         /* neither muted nor silenced by another channel's solo */
} reel_channel_state;

/* REEL_ERROR_NULL, REEL_ERROR_RECORD, REEL_ERROR_RANGE for a channel outside the song; a Song in no
 * player gives zeros (and whether the channel is heard). */
REEL_API reel_error reel_song_get_channel_state(const reel_song* song, int32_t channel, reel_channel_state* state);

/* Told that a row of `song` begins: its order and row, and `output_frame`, the frame of the
 * player's output (reel_player_time's frames) at which the row's first tick begins: a threaded
 * player's listener hears it when reel_player_time's `heard` reaches it, about 400 ms after the
 * call. Rows passed by a seek are not told. Called while the row is mixed, on the mixing thread or
 * in reel_player_render, with the player held: it may call the reel_*_get_* calls, nothing that
 * changes a player or a Song. */
typedef void (*reel_row_callback)(void* user, reel_song* song, int32_t order, int32_t row, int64_t output_frame);
/* Sets the Song's row callback (null: none), which stays with the Song. */
REEL_API reel_error reel_song_set_row_callback(reel_song* song, reel_row_callback callback, void* user);

/* ---- Song control ------------------------------------------------------------------------------ */

/* Starts `song` in `player` from its first order at the next block, or starts it over if it
 * plays there already; its time starts at 0 and its end rule (reel_song_set_end_rule) watches
 * the new play.
 * REEL_ERROR_OTHER_PLAYER when it plays in another player (stop it there first),
 * REEL_ERROR_NO_OUTPUT, REEL_ERROR_OUT_OF_MEMORY. */
REEL_API reel_error reel_player_play(reel_player* player, reel_song* song);
/* The player `song` plays in, or null. */
REEL_API reel_player* reel_song_player(const reel_song* song);
/* Stops `song` and silences its voices; a Song in no player stays as it is (REEL_OK). */
REEL_API reel_error reel_song_stop(reel_song* song);
/* Holds a started Song where it is (paused true): its ticks stop, its voices are not mixed and
 * its time stands; false goes on from there (an ended Song stays ended). REEL_ERROR_NOT_STARTED
 * for a Song in no player. */
REEL_API reel_error reel_song_pause(reel_song* song, bool paused);
/* The tempos reel_song_set_bpm takes: those a module's tempo command can set, and its header's. */
enum { REEL_MIN_BPM = 1, REEL_MAX_BPM = 255 };
/* Sets the tempo of a started Song: a tick lasts 2.5 / bpm seconds from the next tick on.
 * REEL_ERROR_RANGE, and the tempo as it was, for a bpm outside REEL_MIN_BPM..REEL_MAX_BPM;
 * REEL_ERROR_NOT_STARTED for a Song in no player. */
REEL_API reel_error reel_song_set_bpm(reel_song* song, int32_t bpm);

typedef struct reel_position {
    int32_t order;   /* index into the order table */
    int32_t pattern; /* the pattern that order names */
    int32_t row;     /* the row last read (0 before the first tick) */
    int32_t speed;   /* ticks per row */
    int32_t bpm;
} reel_position;

/* Where `song` plays; for a Song never started, its start (order 0, row 0, the module's speed and
 * BPM). REEL_ERROR_NULL, and `position` untouched, when either is null. */
REEL_API reel_error reel_song_get_position(const reel_song* song, reel_position* position);

/* ---- Ends and time ----------------------------------------------------------------------------- */

/* A module has no end marker: it ends at the first row tick that goes to an (order, row) already
 * played, other than through a pattern loop (E6y), that is where it starts over. The (order, row)
 * it goes back to is its loop point; a song whose loop point is its first row does not loop. A
 * play that has not ended within an hour never will (pattern loops can go round for ever). */
typedef struct reel_end_rule {
    uint32_t size; /* sizeof(reel_end_rule) */
    /* The song ends the plays-th time it goes back to a row already played: 1 plays it once, 2
     * plays it once and its loop point's part once more, and so on. 0: never by its rows. */
    int32_t plays;
    /* When above 0, the song also ends at its first tick that starts this many frames or more
     * after the watch began: the play's start, or the tick after the rule was set during a play
     * (a length in time, which wins over `plays`). */
    int64_t frame_limit;
} reel_end_rule;

/* Sets how `song` ends: by `rule`, or never (null, as a Song is loaded: it loops for ever). The
 * rule stays with the Song: every reel_player_play and reel_song_seek watches the play from its
 * start by it, and on a started Song a watch by the new rule begins at its next tick. At its end
 * a Song goes silent from the first frame of the tick at which it ends and stays in its player,
 * ended, until it is stopped, started over or sought; when every started Song of a player has
 * ended, reel_player_render returns fewer frames than asked, then 0. Any thread; works on a Song
 * in no player. REEL_ERROR_RECORD for a rule too small, REEL_ERROR_OUT_OF_MEMORY. */
REEL_API reel_error reel_song_set_end_rule(reel_song* song, const reel_end_rule* rule);

typedef struct reel_end_state {
    bool ended;          /* the song has ended, or the watch failed */
    bool endless;        /* a play did not end within an hour */
    bool failed;         /* out of memory: the song was ended where it was, not at its end */
    int64_t frames;      /* frames of the ticks played since the watch began */
    int64_t end_frame;   /* where the tick at which the song ended starts; -1 before */
    int32_t loop_order;  /* where the song first went back to; -1 before that, or when it went */
    int32_t loop_row;    /* back to the start of its first order played (it does not loop) */
} reel_end_state;

/* What the watch of the Song's present play has seen; `ended` false and frames 0 without an end
 * rule or before a start. */
REEL_API reel_error reel_song_get_end_state(const reel_song* song, reel_end_state* state);

typedef struct reel_song_length {
    int64_t frames;     /* up to the start of the tick at which it ends: the frames a play returns */
    bool endless;       /* no end within an hour: frames is an hour's */
    int32_t loop_order; /* as in reel_end_state */
    int32_t loop_row;
} reel_song_length;

/* How long `song` plays by `rule` from row 0 of order `start_order` at `rate` Hz, found by
 * running its replay on a play of its own, without mixing: a render of a Song started at that
 * order with that rule returns exactly `frames`. The Song may be playing meanwhile; it is left as
 * it is. REEL_ERROR_RANGE for a rate or order out of range, REEL_ERROR_RECORD,
 * REEL_ERROR_OUT_OF_MEMORY. */
REEL_API reel_error reel_song_measure(const reel_song* song, int32_t rate, int32_t start_order,
                                      const reel_end_rule* rule, reel_song_length* length);

/* Output frames of a player since it last opened its output. */
typedef struct reel_player_time {
    uint32_t size;     /* sizeof(reel_player_time) */
    /* Frames handed out by reel_player_render, or mixed into a device's ring. */
    int64_t rendered;
    /* Frames the device has played (rendered for a pulled player): a threaded player mixes about
     * 400 ms ahead of what is heard. */
    int64_t heard;
    /* The frame at which the last of the player's started Songs ended, once every one has; -1
     * while one has not, or none is started. Heard once `heard` reaches it. */
    int64_t end;
} reel_player_time;

/* REEL_ERROR_NULL, and `time` untouched, for null arguments; REEL_ERROR_RECORD for a record too
 * small. A player without output has no frames. */
REEL_API reel_error reel_player_get_time(const reel_player* player, reel_player_time* time);

/* Where a Song is in time, in frames at its player's rate from its start. */
typedef struct reel_song_time {
    uint32_t size;          /* sizeof(reel_song_time) */
    /* Frames of the Song mixed since it started: a pause stops them, a seek or a jump sets them,
     * its end ends them. */
    int64_t frames;
    /* The Song's frame that the player's output plays now (reel_player_time's `heard`): behind
     * `frames` by what a threaded player has mixed ahead. */
    int64_t heard_frames;
    /* The order and row being played at the start of the block heard now (-1 before the Song is
     * heard): what a display shows. */
    int32_t heard_order;
    int32_t heard_row;
} reel_song_time;

/* For a Song never started, frames 0 and heard_order -1. REEL_ERROR_NULL, REEL_ERROR_RECORD. */
REEL_API reel_error reel_song_get_time(const reel_song* song, reel_song_time* time);

/* ---- Seeking ----------------------------------------------------------------------------------- */

/* Goes to row `row` of order `order` at the next tick, as a jump by a pattern break would, and
 * starts that row's ticks afresh; rows played before the jump count as unplayed for its end.
 * With the jump its time (reel_song_time's `frames`) becomes the frame at which a play from its
 * start first reaches that row, or goes on as it was when such a play ends without reaching it.
 * REEL_ERROR_RANGE for an order or row outside the song, REEL_ERROR_NOT_STARTED. */
REEL_API reel_error reel_song_set_position(reel_song* song, int32_t order, int32_t row);

/* Moves a started Song to its frame `frame`: it starts over (as reel_player_play) and runs to the
 * first block boundary at or after `frame`, blocks (reel_block_frames) counted from its start,
 * moving its replay and its voices as mixing would without making a sound. From there it gives
 * exactly the frames that a play from its start gives; a seek beyond its end leaves it ended
 * there. Frames already mixed play first, as for every control call: in a threaded player, the
 * blocks in the ring (about 400 ms) play out before the new place is heard. Takes a few
 * milliseconds per minute sought through, holding the player meanwhile. In a player that shares
 * its voices (REEL_PLAYER_SHARED_VOICES) it is exact only for a Song that plays alone.
 * REEL_ERROR_RANGE for a negative frame or one more than a day after the start,
 * REEL_ERROR_NOT_STARTED, REEL_ERROR_OUT_OF_MEMORY. */
REEL_API reel_error reel_song_seek(reel_song* song, int64_t frame);

#ifdef __cplusplus
}
#endif

#endif /* REEL_REEL_H */
