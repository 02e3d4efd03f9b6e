// The device the intro's Sound system plays through.
#pragma once

#include <reel/reel.h>

// SDL2 audio on the SDL2 backend; on the headless backend, its device whose position the
// program moves (platform/audio.h).
const SndOutputDevice* intro_output_device();
