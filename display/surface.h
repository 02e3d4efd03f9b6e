// Surface: one display surface with its lock state and the four drawing primitives (lock,
// unlock, colour fill, source-colour-keyed blit); put_pixel16 stores one pixel into a lock.
// Main thread only. Pixels are raw RGB565 values; 0 (black) is every offscreen surface's key.
#pragma once

#include <cstdint>

#include "platform/draw.h"

class Surface {
public:
    Surface();
    virtual ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    // Locks the whole surface: the first pixel, or null on failure. A second lock returns the
    // same pointer without locking again.
    uint8_t* lock();
    // 1 when unlocked now; 0 when it was not locked or the unlock failed (it stays locked).
    int unlock();
    // Fills the whole surface with the raw pixel value `colour`; always 1.
    int fill(uint32_t colour);
    // Copies the w x h rectangle at (src_x, src_y) of this surface to (x, y) of `destination`,
    // leaving the destination where the source holds its colour key. A destination with a clip
    // list cuts the rectangle to it. 1 when the blit succeeded; 0, drawing nothing, when either
    // side holds no surface or the blit failed.
    int blit_keyed(Surface& destination, int x, int y, int w, int h, int src_x, int src_y);

    platform::DrawSurface* surface;
    platform::SurfaceDesc desc;         // scratch for creation, lock and description
    platform::BltFx blt_fx;             // scratch for fill
    platform::SurfaceCaps attach_caps;  // scratch for the Display's back-buffer lookup
    int32_t pitch;                      // bytes per row while locked, else 0
    int32_t bits_per_pixel;
    int32_t width;
    int32_t height;
    uint8_t* locked_bits;  // first pixel while locked, else null
};

// Stores `colour` at byte offset pitch * y + 2 * x from `bits` (no bounds check); returns 1.
int put_pixel16(uint8_t* bits, int32_t pitch, int x, int y, uint16_t colour);
