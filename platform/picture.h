// Pictures in memory and the pixel work every backend shares: colour fills, copies that may
// skip a colour key, the nearest-pixel stretch that converts between the two layouts, and the
// BMP decoder. Not for use outside platform/.
//
// Surfaces are RGB565 (red in bits 15-11), bitmaps XRGB8888 (red in bits 23-16, the top byte
// unused). RGB565 to XRGB8888 widens each channel by bit replication (widen_rgb565, draw.h);
// XRGB8888 to RGB565 keeps the top bits of each channel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/draw.h"

namespace platform::internal {

enum class PixelLayout { rgb565, xrgb8888 };

struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;  // bytes per row: the row's pixels rounded up to 4 bytes
    PixelLayout layout = PixelLayout::rgb565;
    // Bytes in which the pixels live as uint16_t or uint32_t, aligned for either.
    std::unique_ptr<std::byte[]> storage;

    uint8_t* row(int32_t y) { return reinterpret_cast<uint8_t*>(storage.get()) + size_t(y) * pitch; }
    const uint8_t* row(int32_t y) const { return reinterpret_cast<const uint8_t*>(storage.get()) + size_t(y) * pitch; }
    void* bits() { return storage.get(); }
};

// The largest side a picture may have: a decoded file never asks for more memory than this allows.
inline constexpr int32_t MAX_PICTURE_SIDE = 16384;

// A width x height picture of `layout`, every pixel 0; false (and `picture` untouched) when a
// side is not within 1..MAX_PICTURE_SIDE.
bool make_picture(Picture* picture, int32_t width, int32_t height, PixelLayout layout);

// The whole picture as a rectangle.
Rect whole(const Picture& picture);
// The part of `rect` inside `bounds` (empty when they do not meet: right <= left or bottom <= top).
Rect intersect(const Rect& rect, const Rect& bounds);
bool empty(const Rect& rect);

// Sets every pixel of `rect` (inside the picture) to `colour`, taken in the picture's layout.
void fill_rect(Picture* picture, const Rect& rect, uint32_t colour);

// Copies the source's rectangle of `rect`'s size at (source_x, source_y) to `rect` of the
// destination (both inside their pictures; one layout). With a `key`, source pixels equal to
// it leave the destination as it is.
void copy_rect(Picture* destination, const Rect& rect, const Picture& source, int32_t source_x, int32_t source_y,
               const uint32_t* key);

// Copies the source rectangle `from` onto the destination rectangle `to`, scaled to it by the
// nearest pixel and converted to the destination's layout. Either rectangle may leave its
// picture: the part outside is cut from both, in proportion. Equal sizes are a plain copy.
void stretch_rect(Picture* destination, const Rect& to, const Picture& source, const Rect& from);

// Decodes a BMP file (uncompressed, 1, 4, 8, 24 or 32 bits per pixel, bottom-up or top-down)
// into an XRGB8888 picture; `stored_depth` gets the file's bits per pixel. False for anything
// else, a file cut short, or a pixel whose index is beyond the palette.
bool decode_bmp(const uint8_t* data, size_t size, Picture* picture, int32_t* stored_depth);

}  // namespace platform::internal
