/*
 * Places, moves and plots the stars of the band. setup creates the band surface and gives each
 * star a column, a row and a speed class from the star generator. Each frame, update moves the
 * stars and draw plots them, blits the band and clears it.
 */
#include "intro/starfield.h"

#include <cstdint>
#include <new>

#include "intro/star_random.h"

namespace {

constexpr int SPEED_CLASSES = 5;
constexpr int CLASS_MOVE[SPEED_CLASSES] = {4, 3, 2, 1, 0};
// Indexed by speed class; there is no entry for class 4, which is never plotted.
constexpr uint16_t CLASS_COLOUR[SPEED_CLASSES - 1] = {0xFFFF, 0xD6BA, 0xAD75, 0x8430};
constexpr int STILL_CLASS = 4;

}  // namespace

Starfield::Starfield() : star_count(0), stars(nullptr), field_width(0), field_height(0) {}

Starfield::~Starfield() {
    delete[] stars;
    star_surface.release();
}

int Starfield::setup(platform::DrawDevice* direct_draw, int count, int width, int height) {
    field_width = width;
    field_height = height;
    star_count = count;
    star_surface.create(direct_draw, width, height, platform::CAPS_VIDEO_MEMORY);
    // Cleared once here so that the first frame's band holds only that frame's stars.
    star_surface.fill(0);
    delete[] stars;
    stars = new (std::nothrow) Star[count > 0 ? count : 0];
    if (!stars) {
        star_count = 0;
        return 1;
    }
    for (int i = 0; i < star_count; ++i) {
        // Each star takes column, row and class in that order, and width and height must be
        // positive because they are divisors.
        stars[i].x = star_random_next() % field_width;
        stars[i].y = star_random_next() % field_height;
        stars[i].speed_class = star_random_next() % SPEED_CLASSES;
    }
    return 1;
}

int Starfield::update() {
    for (int i = 0; i < star_count; ++i) {
        Star& star = stars[i];
        if (star.speed_class == STILL_CLASS) continue;
        // For example, a class 0 star at column 638 of 640 reaches 642 and restarts at 0.
        star.x += CLASS_MOVE[star.speed_class];
        // Whatever the overshoot, a wrapping star starts again at column 0.
        if (star.x >= field_width) star.x = 0;
    }
    return 1;
}

int Starfield::draw(Surface& destination, int x, int y, int w, int h, int sx, int sy) {
    if (!star_surface.surface) return 1;
    if (uint8_t* bits = star_surface.lock()) {
        for (int i = 0; i < star_count; ++i) {
            const Star& star = stars[i];
            if (star.speed_class == STILL_CLASS) continue;
            put_pixel16(bits, star_surface.pitch, star.x, star.y, CLASS_COLOUR[star.speed_class]);
        }
    }
    star_surface.unlock();
    star_surface.blit_keyed(destination, x, y, w, h, sx, sy);
    star_surface.fill(0);
    return 1;
}
