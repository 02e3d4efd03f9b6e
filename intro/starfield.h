// Starfield: a band of single-pixel stars drifting right at four speeds (the faster, the
// brighter), plotted into the band's own surface through one lock per frame, blitted with the
// black colour key and cleared again. Main thread only.
#pragma once

#include "display/offscreen_surface.h"
#include "platform/draw.h"

struct Star {
    int x;            // 0..field_width - 1
    int y;            // 0..field_height - 1; never changes
    int speed_class;  // 0..4: move 4, 3, 2, 1 or 0 pixels per frame; class 4 is never plotted
};

class Starfield {
public:
    Starfield();
    virtual ~Starfield();
    Starfield(const Starfield&) = delete;
    Starfield& operator=(const Starfield&) = delete;

    // Creates the width x height band surface in video memory and places `count` stars from
    // the star generator (intro/star_random.h). Always 1.
    int setup(platform::DrawDevice* direct_draw, int count, int width, int height);
    // Moves every star by its class's speed; a star reaching field_width starts again at 0.
    // Always 1.
    int update();
    // Plots the stars, blits the w x h band area at (sx, sy) to (x, y) of `destination` and
    // clears the band. Without a band surface nothing happens; always 1.
    int draw(Surface& destination, int x, int y, int w, int h, int sx, int sy);

    OffscreenSurface star_surface;
    int star_count;
    Star* stars;
    int field_width;
    int field_height;
};
