// The generator that places the stars: a 32-bit linear congruential generator that starts at 1
// when the program starts and is never reseeded, so the stars are placed identically on every
// run. Nothing but Starfield::setup draws from it.
#pragma once

#include <cstdint>

// The generator's state; 1 at program start.
extern uint32_t g_star_random_state;

// Advances the state and returns the next value, 0 to 32767.
int star_random_next();
