// How the intro's Sound system starts and stops in this build, and what it plays through, chosen
// here for every backend: natively with its own mixing thread into an output device
// (app/output_device.cpp: SDL2 audio, the silent device for `mute`, the headless device), on the
// web pulled block by block into the page's sound output (app/web_output.cpp; none for `mute`
// or on the headless backend).
#pragma once

#include <cstdint>

// Starts the Sound system at `rate` Hz; with `mute` it needs no audio device and plays nothing.
// False, with the reason in last_error (platform/error.h) where the output gives one, when it
// cannot start.
bool intro_open_sound(int32_t rate, bool mute);
// Stops it and closes its output; harmless when nothing is open.
void intro_close_sound();
// Bytes of 16-bit stereo that the output has played since it opened (on the web: of the song,
// the ring's silent start not counted); 0 while none is open.
uint64_t intro_sound_position();
// Blocks of sound the output began before they were refilled since it opened, each heard as it
// was one ring earlier (snd_late_blocks natively; the page's output counts its own on the web).
uint64_t intro_sound_late_blocks();
