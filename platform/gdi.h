// Bitmaps and the stretching copy by which a bitmap resource becomes a surface's picture.
// Main thread only.
#pragma once

#include <cstdint>

namespace platform {

struct Module;
struct Bitmap;         // a decoded bitmap resource
struct DeviceContext;  // a drawing target: a memory context holding a bitmap, or a surface's

struct BitmapInfo {
    int32_t width;
    int32_t height;
    int32_t bits_per_pixel;  // of the resource as stored (8 for the program's palettised BMPs)
};

// Loads bitmap resource `id` (type "BITMAP", a BMP file). A `width` or `height` other than 0
// scales the bitmap to it (nearest pixel), 0 keeps the resource's own. Null when there is no such
// resource or it does not decode; last_error (platform/error.h) then says which.
Bitmap* load_bitmap(Module* module, int id, int width, int height);
// The bitmap's size and depth; false for a null bitmap.
bool get_bitmap_info(const Bitmap* bitmap, BitmapInfo* info);
// Frees a bitmap from load_bitmap; null is accepted.
void delete_bitmap(Bitmap* bitmap);

// A memory context compatible with the screen, holding no bitmap; null when it cannot be made.
DeviceContext* create_memory_context();
// Puts `bitmap` into the memory context as its picture; false when either is null.
bool select_bitmap(DeviceContext* context, Bitmap* bitmap);
// Frees a memory context (not the bitmap in it); null is accepted.
void delete_context(DeviceContext* context);

// Copies the source rectangle (src_x, src_y, src_w, src_h) of `source` into the destination
// rectangle (x, y, w, h) of `destination`, scaled to it (nearest pixel) and converted to the
// destination's pixel format (RGB888 to RGB565 keeps the top bits of each channel). Parts of
// either rectangle outside its picture are cut. False when a context is null, holds no picture
// or a rectangle is empty.
bool stretch_copy(DeviceContext* destination, int x, int y, int w, int h, DeviceContext* source, int src_x, int src_y,
                  int src_w, int src_h);

}  // namespace platform
