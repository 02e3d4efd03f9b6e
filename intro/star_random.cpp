/*
 * Advances the star generator's shared state; each call yields 15 bits.
 */
#include "intro/star_random.h"

uint32_t g_star_random_state = 1;

int star_random_next() {
    g_star_random_state = g_star_random_state * 214013u + 2531011u;
    return static_cast<int>((g_star_random_state >> 16) & 0x7FFF);
}
