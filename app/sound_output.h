// How the intro's Sound system starts and stops in this build: natively with its own mixing
// thread into an output device (app/output_device.cpp), on the web pulled block by block into
// the page's sound output (app/web_output.cpp).
#pragma once

#include <cstdint>

// Starts the Sound system at `rate` Hz; false when it cannot start.
bool intro_open_sound(int32_t rate);
// Stops it and closes its output; harmless when nothing is open.
void intro_close_sound();
