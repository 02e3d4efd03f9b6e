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

#ifdef __cplusplus
}
#endif

#endif /* REEL_SDL_OUTPUT_H */
