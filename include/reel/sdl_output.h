/* reel's SDL2 output device: the Sound system's mixing thread plays through SDL2 audio.
 *
 *     snd_set_output_device(snd_sdl_output_device());
 *     snd_init(44100, 0);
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

/* The SDL2 device, for snd_set_output_device; it opens SDL's default output device. */
REEL_API const SndOutputDevice* snd_sdl_output_device(void);

#ifdef __cplusplus
}
#endif

#endif /* REEL_SDL_OUTPUT_H */
