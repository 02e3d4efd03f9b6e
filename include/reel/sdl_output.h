/* reel's SDL2 output device: a player's mixing thread plays through SDL2 audio.
 *
 *     reel_player_options options = reel_player_default_options(44100);
 *     options.device = reel_sdl_output_device();
 *     reel_player* player = reel_player_open(&options, &error);
 *
 * Link with -lreel_sdl (pkg-config reel-sdl; CMake: reel::reel_sdl). The device starts SDL's
 * audio subsystem when it opens and stops it when it closes. If SDL is not yet started, it asks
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
 * time can have it open. */
REEL_API const reel_output_device* reel_sdl_output_device(void);

/* A pulled player played from SDL's own audio callback: no ring and no mixing thread, so what is
 * heard lags what is rendered by one device buffer of `buffer_frames` frames (a power of two from
 * 256 to 8192; 0 for 1024) rather than by a ring. The player must be pulled and in
 * REEL_FORMAT_S16_STEREO; SDL's audio thread calls reel_player_render on it, so the player's other
 * calls wait at most for one buffer. Close the stream before the player. */
typedef struct reel_sdl_stream reel_sdl_stream;
/* Null, with the reason in `error` (may be null): REEL_ERROR_NULL, REEL_ERROR_NOT_PULLED for a
 * player with a device, REEL_ERROR_NO_OUTPUT, REEL_ERROR_RANGE for a buffer size or format it does
 * not take, REEL_ERROR_DEVICE when SDL cannot open its output, REEL_ERROR_OUT_OF_MEMORY. */
REEL_API reel_sdl_stream* reel_sdl_stream_open(reel_player* player, int32_t buffer_frames, reel_error* error);
/* Stops SDL's callback and closes its output; nothing for null. */
REEL_API void reel_sdl_stream_close(reel_sdl_stream* stream);

#ifdef __cplusplus
}
#endif

#endif /* REEL_SDL_OUTPUT_H */
