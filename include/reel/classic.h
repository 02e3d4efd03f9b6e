/* The classic calls: one Sound system per process, stream callbacks registered for the process,
 * and song control by Song alone (snd_init, song_load, song_play, ...), for programs written to
 * them, such as the intro. A thin layer over one default player of <reel/reel.h>, opened with
 * REEL_PLAYER_SHARED_VOICES: every started Song's channel i drives voice i of one pool.
 *
 * Link with -lreel_classic as well as -lreel (pkg-config reel-classic; CMake:
 * reel::reel_classic). The names below are macros for reel_classic_ functions, so that they never
 * meet another library's snd_ or song_ symbols at link time. New programs use <reel/reel.h>:
 * players of their own, callbacks with a user pointer, errors as values.
 *
 * Threads. Register callbacks, open, close and control from one thread at a time (the "control
 * thread"); snd_render runs on any one thread, for example an audio callback.
 */
#ifndef REEL_CLASSIC_H
#define REEL_CLASSIC_H

#include <reel/reel.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef reel_song Song;
typedef reel_load_report SongLoadReport;
typedef reel_load_error SongLoadError;
typedef reel_position SongPosition;
/* The classic layer reads every field of the record whatever its `size`. */
typedef reel_output_device SndOutputDevice;

#define SONG_LOAD_OK REEL_LOAD_OK
#define SONG_LOAD_BAD_ARGUMENT REEL_LOAD_BAD_ARGUMENT
#define SONG_LOAD_CANNOT_OPEN REEL_LOAD_CANNOT_OPEN
#define SONG_LOAD_READ_ERROR REEL_LOAD_READ_ERROR
#define SONG_LOAD_NOT_XM REEL_LOAD_NOT_XM
#define SONG_LOAD_UNSUPPORTED_VERSION REEL_LOAD_UNSUPPORTED_VERSION
#define SONG_LOAD_HEADER_TRUNCATED REEL_LOAD_HEADER_TRUNCATED
#define SONG_LOAD_LIMIT REEL_LOAD_LIMIT
#define SONG_LOAD_OUT_OF_MEMORY REEL_LOAD_OUT_OF_MEMORY
#define SONG_LOAD_TEXT_SIZE REEL_LOAD_TEXT_SIZE
#define SONG_MIN_BPM REEL_MIN_BPM
#define SONG_MAX_BPM REEL_MAX_BPM
#define SND_MIN_RATE REEL_MIN_RATE
#define SND_MAX_RATE REEL_MAX_RATE
#define STREAM_SEEK_SET REEL_SEEK_SET
#define STREAM_SEEK_CUR REEL_SEEK_CUR
#define STREAM_SEEK_END REEL_SEEK_END

/* ---- Stream callbacks: how song_load reads a module by name ---------------------------------- */

typedef void* (*StreamOpen)(const char* name);
typedef void (*StreamClose)(void* handle);
typedef int32_t (*StreamRead)(void* buffer, int32_t size, void* handle);
typedef void (*StreamSeek)(void* handle, int32_t offset, int32_t mode);
typedef int32_t (*StreamTell)(void* handle);
typedef void (*SampleReader)(void* buffer, int32_t byte_count, int32_t bits, int32_t instrument_index,
                             int32_t sample_index);

#define snd_set_stream_callbacks reel_classic_snd_set_stream_callbacks
#define snd_stream_callbacks_registered reel_classic_snd_stream_callbacks_registered
#define snd_use_file_streams reel_classic_snd_use_file_streams
#define song_load reel_classic_song_load
#define song_load_from_stream reel_classic_song_load_from_stream
#define song_load_from_memory reel_classic_song_load_from_memory
#define song_load_from_file reel_classic_song_load_from_file
#define song_play reel_classic_song_play
#define song_stop reel_classic_song_stop
#define song_free reel_classic_song_free
#define song_pause reel_classic_song_pause
#define song_set_order reel_classic_song_set_order
#define song_set_bpm reel_classic_song_set_bpm
#define song_title reel_classic_song_title
#define song_tracker reel_classic_song_tracker
#define song_channel_count reel_classic_song_channel_count
#define song_order_count reel_classic_song_order_count
#define song_get_position reel_classic_song_get_position
#define snd_set_output_device reel_classic_snd_set_output_device
#define snd_init reel_classic_snd_init
#define snd_open_pull reel_classic_snd_open_pull
#define snd_close reel_classic_snd_close
#define snd_mixing_rate reel_classic_snd_mixing_rate
#define snd_block_frames reel_classic_snd_block_frames
#define snd_late_blocks reel_classic_snd_late_blocks
#define snd_voices_playing reel_classic_snd_voices_playing
#define snd_render reel_classic_snd_render
#define snd_wait_for_mixing reel_classic_snd_wait_for_mixing
/* The SDL2 device of <reel/sdl_output.h>, for snd_set_output_device. */
#define snd_sdl_output_device reel_sdl_output_device

/* Registers the five callbacks through which song_load and song_load_from_stream read, or clears
 * all five when any is null. */
REEL_API void snd_set_stream_callbacks(StreamOpen open, StreamClose close, StreamRead read, StreamSeek seek,
                                       StreamTell tell);
/* True when all five callbacks are registered. */
REEL_API bool snd_stream_callbacks_registered(void);
/* Registers callbacks over the file system: song_load's name is a file path. */
REEL_API void snd_use_file_streams(void);

/* ---- Loading (any thread) ----------------------------------------------------------------------- */

/* Loads the module `name` through the registered callbacks, as song_load_from_stream with no
 * report. Returns the Song (loaded, not started) or null. */
REEL_API Song* song_load(const char* name, SampleReader sample_reader);
/* As song_load, and fills `report` (may be null); REEL_LOAD_BAD_ARGUMENT without callbacks. */
REEL_API Song* song_load_from_stream(const char* name, SampleReader sample_reader, SongLoadReport* report);
/* As reel_song_load_from_memory and reel_song_load_from_file. */
REEL_API Song* song_load_from_memory(const void* data, size_t size, SongLoadReport* report);
REEL_API Song* song_load_from_file(const char* path, SongLoadReport* report);

/* ---- Song control (control thread) ------------------------------------------------------------ */

/* Starts `song` from its first order, or starts it over; its channels drive voices 0 on. False
 * for null, when no Sound system is open, when the Song plays in a player of its own, or out of
 * memory. */
REEL_API bool song_play(Song* song);
/* Stops `song` and silences its voices. False for null. */
REEL_API bool song_stop(Song* song);
/* Stops and frees `song`. False for null. */
REEL_API bool song_free(Song* song);
/* As reel_song_pause, reel_song_set_order and reel_song_set_bpm, true for REEL_OK. */
REEL_API bool song_pause(Song* song, bool paused);
REEL_API bool song_set_order(Song* song, int32_t order);
REEL_API bool song_set_bpm(Song* song, int32_t bpm);

/* As reel_song_title, reel_song_tracker, reel_song_channel_count, reel_song_order_count; a
 * position as reel_song_get_position, true for REEL_OK. */
REEL_API const char* song_title(const Song* song);
REEL_API const char* song_tracker(const Song* song);
REEL_API int32_t song_channel_count(const Song* song);
REEL_API int32_t song_order_count(const Song* song);
REEL_API bool song_get_position(const Song* song, SongPosition* position);

/* ---- The Sound system: the default player ----------------------------------------------------- */

/* The device that snd_init opens from now on; null forgets it. */
REEL_API void snd_set_output_device(const SndOutputDevice* device);
/* Starts the Sound system at `rate` Hz with its own mixing thread. Songs already started go on at
 * the new rate. False (and nothing open) when the rate is out of range, no stream callbacks or no
 * output device is registered, the device cannot be opened, out of memory, or a pull Sound
 * system is open. Closes an earlier threaded one first. `unused` is ignored. */
REEL_API bool snd_init(int32_t rate, int32_t unused);
/* Opens the Sound system at `rate` Hz for pulling with snd_render. False when the rate is out of
 * range, out of memory, or a mixing thread runs. Reopens an earlier pull Sound system. */
REEL_API bool snd_open_pull(int32_t rate);
/* Stops the mixing thread and closes the device; harmless when nothing is open. Songs stay
 * started and go on when a Sound system opens again. */
REEL_API void snd_close(void);
/* The rate of the open Sound system in Hz, 0 when none is open. */
REEL_API int32_t snd_mixing_rate(void);
/* As reel_block_frames. */
REEL_API int32_t snd_block_frames(int32_t rate);
/* As reel_player_late_blocks and reel_player_voices_playing, for the Sound system. */
REEL_API uint64_t snd_late_blocks(void);
REEL_API int32_t snd_voices_playing(void);
/* As reel_player_render; -1, writing nothing, when no pull Sound system is open or `frames` is
 * null. */
REEL_API int32_t snd_render(int16_t* frames, int32_t frame_count);
/* As reel_player_wait_for_mixing. */
REEL_API void snd_wait_for_mixing(void);

#ifdef __cplusplus
}
#endif

#endif /* REEL_CLASSIC_H */
