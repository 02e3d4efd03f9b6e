// Display: the display device, full screen or in a window, with a flipped back buffer. The
// inherited `surface` is the back buffer, the drawing target of every frame.
#pragma once

#include "display/surface.h"
#include "platform/draw.h"
#include "platform/window.h"

class Display : public Surface {
public:
    Display();

    // Opens the device for `window` at width x height x bits_per_pixel, full screen or, when
    // `windowed`, in the window; creates the primary surface with one back buffer and clears
    // both. 1 when all exist, else 0 with nothing held (platform::last_error says why).
    int init(platform::Window* window, int width, int height, int bits_per_pixel, bool windowed = false);
    // Attaches a new clipper with `count` rectangles to the back buffer; 1 when attached.
    int set_clip_rects(int count, const platform::Rect* rects);
    // Shows the back buffer (waiting for the display); 0 without flipping while the back buffer
    // is locked. When the surfaces are lost the frame is skipped and every surface of the device
    // restored, as soon as the screen is back; it never blocks.
    int present();
    // Gives up the primary surface (and with it the back buffer) and the device, and with them
    // the display mode. Always 1.
    int release();

    platform::DrawDevice* direct_draw;
    platform::DrawSurface* primary;
    platform::DrawClipper* clipper;
    platform::Window* window;
};
