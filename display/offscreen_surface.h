// OffscreenSurface: a Surface made by the program, empty or from a bitmap resource, always with
// the source colour key 0.
#pragma once

#include <cstdint>

#include "display/surface.h"
#include "platform/gdi.h"

class OffscreenSurface : public Surface {
public:
    // Creates a width x height surface with the placement caps (platform::CAPS_VIDEO_MEMORY or
    // CAPS_SYSTEM_MEMORY) and colour key 0; 1 on success, 0 (nothing held) on failure.
    int create(platform::DrawDevice* device, int width, int height, uint32_t placement);
    // Creates the surface at the size of bitmap resource `id` and copies the bitmap in; 0 only
    // when the bitmap cannot be loaded (then no surface is created).
    int create_from_bitmap(platform::DrawDevice* device, int id, uint32_t placement);
    // Loads bitmap resource `id` at cx x cy (0 for its own size) into the existing surface,
    // stretched to the surface's size; 0 only when the bitmap cannot be loaded.
    int load_bitmap(int id, int cx, int cy);
    // Copies the (x, y, dx, dy) rectangle of `bitmap` (dx or dy 0: the bitmap's full width or
    // height) into the whole surface, stretched and converted; 0 when there is no bitmap, no
    // surface, the restore fails or the surface's drawing context cannot be had.
    int copy_bitmap(platform::Bitmap* bitmap, int x, int y, int dx, int dy);
    // Gives the surface up; a second call finds nothing. Always 1.
    int release();
};
