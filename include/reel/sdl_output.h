/* reel's SDL2 output: a player's mixing thread plays through SDL2 audio (the device), or SDL's
 * audio thread pulls a player (the stream).
 *
 *     reel_player_options options = reel_player_default_options(44100);
 *     options.device = reel_sdl_output_device();
 *     reel_player* player = reel_player_open(&options, &error);
 *
 * For low latency, play a pulled player from SDL's own audio callback instead: what is heard then
 * lags what is mixed by one SDL buffer (5.8 ms of 256 frames at 44,100 Hz, plus what the system's
 * sound server adds) rather than by the device's ring of about 400 ms; the mixing then runs on
 * SDL's audio thread:
 *
 *     reel_player* player = reel_player_open(&options, &error);   (options.device null)
 *     reel_sdl_stream* stream = reel_sdl_stream_open(player, 256, &error);
 *     ... reel_sdl_stream_close(stream); reel_player_close(player);
 *
 * Link with -lreel_sdl (pkg-config reel-sdl; CMake: reel::reel_sdl). The device and the stream
 * start SDL's audio subsystem when they open and stop it when they close; they play SDL's
 * default output, which one of them at a time can have open. If SDL is not yet started, they ask
 * SDL not to install its SIGINT and SIGTERM handlers, so that Ctrl-C still ends a program that
 * reads no SDL events. The mixing thread asks SDL for time-critical priority.
 */
#ifndef REEL_SDL_OUTPUT_H
#define REEL_SDL_OUTPUT_H

#include <reel/reel.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The SDL2 device, for reel_player_options; it opens SDL's default output device. One player at a
 * time can have it open, and not while a stream is open (the player's open fails with
 * REEL_ERROR_DEVICE). */
REEL_API const reel_output_device* reel_sdl_output_device(void);

/* A pulled player played from SDL's own audio callback: no ring and no mixing thread, so what is
 * heard lags what is rendered by one device buffer of `buffer_frames` frames (a power of two from
 * 256 to 8192; 0 for 1024) rather than by a ring. The player must be pulled and in
 * REEL_FORMAT_S16_STEREO; SDL's audio thread calls reel_player_render on it, so the player's other calls wait at most for one buffer.
 * Once every started Song has ended the stream plays silence. Close the stream before the player. */
typedef struct reel_sdl_stream reel_sdl_stream;
/* Null, with the reason in `error` (may be null): REEL_ERROR_NULL, REEL_ERROR_NOT_PULLED for a
 * player with a device, REEL_ERROR_NO_OUTPUT, REEL_ERROR_RANGE for a buffer size it does not take
 * or a player in another format,
 * REEL_ERROR_DEVICE when SDL cannot open its output or the device or another stream has it,
 * REEL_ERROR_OUT_OF_MEMORY. */
REEL_API reel_sdl_stream* reel_sdl_stream_open(reel_player* player, int32_t buffer_frames, reel_error* error);
/* Waits for SDL's callback to return, stops it and closes SDL's output; nothing for null. */
REEL_API void reel_sdl_stream_close(reel_sdl_stream* stream);

#ifdef __cplusplus
}
#endif

#endif /* REEL_SDL_OUTPUT_H */
