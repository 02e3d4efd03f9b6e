// SineScroller: one line of text running right to left in a bitmap font, each character lifted
// or lowered by a sine wave of its screen column, so the wave stands still while the letters
// travel through it. Main thread only.
#pragma once

#include "display/offscreen_surface.h"
#include "platform/draw.h"
#include "platform/window.h"

class SineScroller {
public:
    static constexpr int TEXT_CAPACITY = 512;  // 511 characters and the terminating zero

    SineScroller();
    virtual ~SineScroller();
    SineScroller(const SineScroller&) = delete;
    SineScroller& operator=(const SineScroller&) = delete;

    // Loads bitmap resource `bitmap` as the font (video memory, its own size), builds the glyph
    // tables of a columns x rows grid of cell_width x cell_height cells and puts the text at the
    // right edge of the screen. Always 1.
    int load_font(platform::DrawDevice* direct_draw, int bitmap, int cell_width, int cell_height, int columns,
                  int rows);
    // Reads string resource 1 of `instance` as the text; needs cell_width. Always 1.
    int load_text(platform::Module* instance);
    int set_wave(float frequency, int base, float amplitude, int speed);
    // Draws the visible characters on `destination` and moves the text scroll_speed pixels
    // left; once the text has left the screen, only sets `finished`. Always 1.
    int draw(Surface& destination);
    int is_finished() const;
    // The text back at the right edge, not finished.
    void restart();

    OffscreenSurface font;
    float scroll_x;
    char text[TEXT_CAPACITY];
    int text_length;
    int text_pixels;
    int cell_width;
    int cell_height;
    int* glyph_x;
    int* glyph_y;
    int glyph_count;  // entries in glyph_x and glyph_y
    float wave_frequency;
    int wave_base;
    float wave_amplitude;
    int scroll_speed;
    int finished;
};

// The screen row of a glyph whose cell starts at screen column x:
// trunc(base + amplitude * sin(x / screen_width * pi * 2 * frequency)), in double precision.
int scroller_wave_y(int x, int screen_width, float frequency, int base, float amplitude);
