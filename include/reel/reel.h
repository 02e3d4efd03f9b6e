/* reel: an Extended Module (XM) replay engine and software mixer, for C and C++.
 *
 * Load a module through your own stream callbacks, from memory or from a file; start it; then
 * either pull rendered frames into your own buffer (snd_open_pull, snd_render) or let the Sound
 * system play them on its own mixing thread into an output device (snd_set_output_device,
 * snd_init; <reel/sdl_output.h> has an SDL2 device). Output is interleaved signed 16-bit stereo
 * at any rate from SND_MIN_RATE to SND_MAX_RATE.
 *
 *     SongLoadReport report;
 *     Song* song = song_load_from_file("tune.xm", &report);
 *     if (song == NULL) { fprintf(stderr, "tune.xm: %s\n", report.reason); return 1; }
 *     snd_open_pull(44100);
 *     song_play(song);
 *     int16_t frames[2 * 1024];
 *     while (snd_render(frames, 1024) == 1024) consume(frames, 1024);
 *     song_free(song);
 *     snd_close();
 *
 * State. There is one Sound system per process (the voice pool, the mixer and the list of started
 * Songs); Songs are independent objects. Every started Song drives the voices of the pool from
 * voice 0 on (channel i drives voice i), so Songs started together share voices.
 *
 * Threads. Load anywhere: a Song is not shared until it is started. Open, close and control the
 * Sound system and the Songs from one thread at a time (the "control thread"); they hold the
 * mixing thread, or a concurrent snd_render, off while they change what it reads, so they may
 * run while music plays. snd_render runs on any one thread, for example an audio callback.
 *
 * Errors are values: false, a null pointer or a negative count, and for loads a reason in words.
 * No function throws, aborts or prints, and each one says what it does with null and
 * out-of-range arguments.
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

/* The library's version, "MAJOR.MINOR.PATCH" (REEL_VERSION_STRING when built). */
REEL_API const char* reel_version(void);

/* A loaded module and its play state; opaque in C (C++: <reel/records.h>). */
typedef struct Song Song;
/* One sample of a loaded module's instrument; opaque in C. */
typedef struct Sample Sample;

/* ---- Stream callbacks: how song_load reads a module by name ---------------------------------- */

enum { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };

/* Opens `name` and returns a handle, or null when it cannot be opened. */
typedef void* (*StreamOpen)(const char* name);
typedef void (*StreamClose)(void* handle);
/* Reads up to `size` bytes into `buffer`; returns the number read (fewer at the end of the data),
 * or a negative number for a read error. */
typedef int32_t (*StreamRead)(void* buffer, int32_t size, void* handle);
/* Moves to `offset` from the start (STREAM_SEEK_SET), from the position (STREAM_SEEK_CUR) or to
 * the end (STREAM_SEEK_END). The loader never seeks from the end. */
typedef void (*StreamSeek)(void* handle, int32_t offset, int32_t mode);
typedef int32_t (*StreamTell)(void* handle);

/* Registers the five callbacks through which song_load and song_load_from_stream read, or clears
 * all five when any is null. Control thread, not during a load. */
REEL_API void snd_set_stream_callbacks(StreamOpen open, StreamClose close, StreamRead read, StreamSeek seek,
                                       StreamTell tell);
/* True when all five callbacks are registered. */
REEL_API bool snd_stream_callbacks_registered(void);
/* Registers callbacks over the file system: song_load's name is a file path. snd_init needs some
 * callbacks registered; a program that loads its modules from files or memory can use these. */
REEL_API void snd_use_file_streams(void);

/* ---- Loading ------------------------------------------------------------------------------------ */

/* Optional source of sample data: fills `byte_count` bytes of plain PCM of width `bits` (8 or 16)
 * for sample `sample_index` of instrument `instrument_index` (both from 0). The module's own
 * sample bytes are then skipped. At most 64 MB in all per module. */
typedef void (*SampleReader)(void* buffer, int32_t byte_count, int32_t bits, int32_t instrument_index,
                             int32_t sample_index);

typedef enum SongLoadError {
    SONG_LOAD_OK = 0,
    SONG_LOAD_BAD_ARGUMENT,        /* a null name, data or path, or no stream callbacks registered */
    SONG_LOAD_CANNOT_OPEN,         /* the open callback or the file system refused the name */
    SONG_LOAD_READ_ERROR,          /* the stream reported a read error */
    SONG_LOAD_NOT_XM,              /* no "Extended Module: " signature */
    SONG_LOAD_UNSUPPORTED_VERSION, /* a format version before 1.04, laid out differently */
    SONG_LOAD_HEADER_TRUNCATED,    /* the data ends inside the song header */
    SONG_LOAD_LIMIT,               /* a count beyond what the engine takes (the reason names it) */
    SONG_LOAD_OUT_OF_MEMORY
} SongLoadError;

enum { SONG_LOAD_TEXT_SIZE = 160 };

/* What a load made of the data. */
typedef struct SongLoadReport {
    SongLoadError error;
    /* Why the load failed, in words ("not an XM module"); empty when it loaded. */
    char reason[SONG_LOAD_TEXT_SIZE];
    /* What was missing or damaged when a module whose data ends early, or whose packed pattern
     * data is damaged, loaded all the same: the first such place, numbered as xminfo lists it
     * (patterns and samples from 0, instruments from 1); empty when the module is whole. Missing
     * or damaged pattern data plays as empty cells, missing samples as silence. */
    char warning[SONG_LOAD_TEXT_SIZE];
} SongLoadReport;

/* Loads the module `name` through the registered stream callbacks, as song_load_from_stream
 * with no report. Returns the Song (loaded, not started) or null. Any thread. */
REEL_API Song* song_load(const char* name, SampleReader sample_reader);
/* As song_load, and fills `report` (may be null) whether or not the load succeeds. */
REEL_API Song* song_load_from_stream(const char* name, SampleReader sample_reader, SongLoadReport* report);
/* Loads a module from `size` bytes at `data`, which need only live during the call. Does not use
 * or change the registered callbacks. `report` may be null. Any thread. */
REEL_API Song* song_load_from_memory(const void* data, size_t size, SongLoadReport* report);
/* Loads the module file at `path`; a file that cannot seek (a pipe, a FIFO) is read whole first,
 * up to 512 MiB. Does not use or change the registered callbacks. `report` may be null. Any
 * thread. */
REEL_API Song* song_load_from_file(const char* path, SongLoadReport* report);

/* ---- Song control (control thread) ------------------------------------------------------------ */

/* Starts `song` from its first order, or starts it over; its channels drive voices 0 on. False
 * for null, when no Sound system is open (snd_init or snd_open_pull), or out of memory. */
REEL_API bool song_play(Song* song);
/* Stops `song` and silences its voices; a Song not started stays as it is. False for null. */
REEL_API bool song_stop(Song* song);
/* Stops and frees `song` with everything it owns. False for null. */
REEL_API bool song_free(Song* song);
/* Holds a started Song where it is (paused true): its ticks stop and its voices are not mixed,
 * so the Sound system plays silence for it; false goes on from there. False for null or a Song
 * not started. Control thread, or the mixing thread inside a tick (a tick handler that stands
 * in front of the engine's): the block being mixed then plays to its end, and the Song is held
 * from the next block on. */
REEL_API bool song_pause(Song* song, bool paused);
/* Goes to row 0 of order `order` (0 .. song_order_count − 1) at the next tick, as a position jump
 * would, and starts that row's ticks afresh. False for null, a Song not started, or an order
 * outside the song. */
REEL_API bool song_set_order(Song* song, int32_t order);
/* The tempos song_set_bpm takes: those a module's tempo command can set, and its header's. */
enum { SONG_MIN_BPM = 1, SONG_MAX_BPM = 255 };
/* Sets the tempo: a tick lasts 2.5 / bpm seconds from the next tick on. False, and the tempo as
 * it was, for null or a bpm outside SONG_MIN_BPM..SONG_MAX_BPM. Holds the mixing thread off while
 * it changes the tempo. Control thread, or the mixing thread inside a tick. */
REEL_API bool song_set_bpm(Song* song, int32_t bpm);
/* Frees one Sample and its data; nothing for null. Only for a Sample no Song refers to. */
REEL_API void sample_free(Sample* sample);

/* ---- Song information (any thread; a started Song's position is read under the hold) -------- */

/* The module's title and the name of the program that wrote it, as stored (at most 20
 * characters, trailing spaces removed); "" for null. Valid while the Song lives. */
REEL_API const char* song_title(const Song* song);
REEL_API const char* song_tracker(const Song* song);
/* Pattern channels (1..256) and entries of the order table (1..256); 0 for null. */
REEL_API int32_t song_channel_count(const Song* song);
REEL_API int32_t song_order_count(const Song* song);

typedef struct SongPosition {
    int32_t order;   /* index into the order table */
    int32_t pattern; /* the pattern that order names */
    int32_t row;     /* the row last read (0 before the first tick) */
    int32_t speed;   /* ticks per row */
    int32_t bpm;
} SongPosition;

/* Where `song` plays; for a Song never started, its start (order 0, row 0, the module's speed
 * and BPM). False, and `position` untouched, when either is null. */
REEL_API bool song_get_position(const Song* song, SongPosition* position);

/* ---- The Sound system ------------------------------------------------------------------------- */

enum { SND_MIN_RATE = 8000, SND_MAX_RATE = 96000 };

/* An output device that plays one looping ring of 16-bit stereo frames which the mixing thread
 * keeps filling ahead of it. The Sound system copies this record; `context` is passed back. */
typedef struct SndOutputDevice {
    /* Opens the device for `rate` Hz and starts playing the `ring_bytes` bytes at `ring` from the
     * start, over and over, until close; the ring stays in place until then. Returns a handle,
     * or null when the device cannot be opened. Control thread. */
    void* (*open)(void* context, int32_t rate, const int16_t* ring, uint32_t ring_bytes);
    /* Bytes played since open: a count that only grows. Mixing and control threads. */
    uint64_t (*position)(void* handle);
    /* Stops playing and closes. Control thread. */
    void (*close)(void* handle);
    /* Optional (may be null): raises the calling thread's priority for real-time work; false when
     * that is not granted, and the Sound system then asks the system itself. Mixing thread. */
    bool (*raise_thread_priority)(void* context);
    void* context;
} SndOutputDevice;

/* The device that snd_init opens from now on; null forgets it. Ignored while a mixing thread
 * runs. Control thread. */
REEL_API void snd_set_output_device(const SndOutputDevice* device);

/* Starts the Sound system at `rate` Hz with its own mixing thread: opens the output device,
 * builds the voice pool and fills about 200 ms of ring ahead of the device. Songs already
 * started go on at the new rate. False (and nothing open) when the rate is outside
 * SND_MIN_RATE..SND_MAX_RATE, no stream callbacks or no output device is registered, the device
 * cannot be opened, out of memory, or a pull Sound system is open. Closes an earlier threaded
 * one first. `unused` is ignored. Control thread. */
REEL_API bool snd_init(int32_t rate, int32_t unused);
/* Opens the Sound system at `rate` Hz for pulling with snd_render: no device, no thread. False
 * when the rate is out of range, out of memory, or a mixing thread runs (snd_close it first).
 * Reopens an earlier pull Sound system. Control thread. */
REEL_API bool snd_open_pull(int32_t rate);
/* Stops the mixing thread, closes the device and frees the pool; harmless when nothing is open.
 * Songs stay started and go on when a Sound system opens again. Control thread. */
REEL_API void snd_close(void);
/* The rate of the open Sound system in Hz, 0 when none is open. */
REEL_API int32_t snd_mixing_rate(void);
/* The frames the Sound system mixes at a time at `rate` Hz: 20 ms, rounded up to a multiple of 4
 * (884 at 44,100 Hz); 0 for a rate out of range. For callers that render in whole blocks, to
 * stop at the end of the one in which something happened. Any thread. */
REEL_API int32_t snd_block_frames(int32_t rate);

/* Blocks (snd_block_frames each) that the device began to play before the mixing thread had
 * refilled them since snd_init, because the thread was held off or starved of time: each of them
 * sounds as it did one ring (about 400 ms) earlier. Any thread. */
REEL_API uint64_t snd_late_blocks(void);
/* Voices of the pool that are playing a sample now (0 when none is open). */
REEL_API int32_t snd_voices_playing(void);

/* Renders the next `frame_count` frames of every started Song into `frames` (2 × frame_count
 * values: left, right). Mixing happens in whole blocks of the same size as the mixing thread's
 * (snd_block_frames), and what a call does not take is kept for the next: any sequence of calls
 * gives the same frames. So song control, like the mixing thread's, is heard from the next block
 * on: frames already mixed come first. Returns frame_count; 0 for a count of 0 or less; -1, writing nothing, when no
 * pull Sound system is open (none, or one with its own mixing thread) or `frames` is null. One thread at a time, with
 * song control allowed meanwhile from another. */
REEL_API int32_t snd_render(int16_t* frames, int32_t frame_count);

/* For a device whose position moves only when its owner moves it: waits until the mixing thread
 * has filled every block due at the device's present position, so that the ring holds what the
 * device plays next. Returns at once when no mixing thread runs. Control thread. */
REEL_API void snd_wait_for_mixing(void);

#ifdef __cplusplus
}
#endif

#endif /* REEL_REEL_H */
