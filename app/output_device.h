// The device the intro's Sound system plays through.
#pragma once

#include <reel/classic.h>

// SDL2 audio on the SDL2 backend, or with `mute` a device that plays nothing while its position
// moves with the clock, as a real one's would; on the headless backend, its device whose position
// the program moves (platform/audio.h).
const SndOutputDevice* intro_output_device(bool mute = false);
