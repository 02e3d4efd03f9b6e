/*
 * Allocates pictures and does the pixel work on them: fills and keyed copies within one layout, a
 * nearest-pixel stretch that converts between RGB565 and XRGB8888, and BMP decoding into XRGB8888.
 * Every routine reaches pixels through Picture::row and the pitch that make_picture sets, so a
 * picture needs its storage from make_picture, or from decode_bmp, which uses it, before any other
 * call. fill_rect and copy_rect rely on their rectangles lying inside the pictures; only
 * stretch_rect cuts its own rectangles. decode_bmp checks each offset against the data size before
 * reading, and it replaces the caller's picture only once the whole file has decoded.
 */
#include "platform/picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace platform::internal {
namespace {

// Only the two layouts exist, so anything that is not RGB565 takes 4 bytes.
int32_t bytes_per_pixel(PixelLayout layout) { return layout == PixelLayout::rgb565 ? 2 : 4; }

// Reads the pixel at its layout's width and widens it to 32 bits without converting it, so the
// caller still has to pass it through convert.
uint32_t read_pixel(const Picture& picture, int32_t x, int32_t y) {
    const uint8_t* row = picture.row(y);
    if (picture.layout == PixelLayout::rgb565) return reinterpret_cast<const uint16_t*>(row)[x];
    return reinterpret_cast<const uint32_t*>(row)[x];
}

uint32_t convert(uint32_t pixel, PixelLayout from, PixelLayout to) {
    if (from == to) return pixel;
    if (to == PixelLayout::xrgb8888) return widen_rgb565(static_cast<uint16_t>(pixel));
    // Keeps the top 5, 6 and 5 bits of red, green and blue. For example, 0x00FF8040 becomes 0xF800
    // | 0x0400 | 0x08 = 0xFC08.
    return (pixel >> 8 & 0xF800) | (pixel >> 5 & 0x07E0) | (pixel >> 3 & 0x001F);
}

// Shared by both layouts. Pixel is the storage type of the destination's layout, and the source is
// read with that same type, so both pictures must have one layout.
template <typename Pixel>
void copy_rows(Picture* destination, const Rect& rect, const Picture& source, int32_t source_x, int32_t source_y,
               const uint32_t* key) {
    const int32_t width = rect.right - rect.left;
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        Pixel* to = reinterpret_cast<Pixel*>(destination->row(y)) + rect.left;
        const Pixel* from = reinterpret_cast<const Pixel*>(source.row(source_y + y - rect.top)) + source_x;
        if (!key) {
            std::memcpy(to, from, size_t(width) * sizeof(Pixel));
            continue;
        }
        // The key is narrowed to the pixel type, so for RGB565 only its low 16 bits are compared.
        const Pixel skipped = static_cast<Pixel>(*key);
        for (int32_t x = 0; x < width; ++x)
            if (from[x] != skipped) to[x] = from[x];
    }
}

// stretch_rect's cuts along one axis: the source's edges first, then the target's.
void cut_axis(double& source0, double& source1, int32_t source_end, double& target0, double& target1,
              int32_t target_end, double scale) {
    // The source is cut first and the target moved by the same amount times the scale. For
    // example, source0 = -2 at scale 2 pushes target0 right by 4.
    if (source0 < 0) {
        target0 -= source0 * scale;
        source0 = 0;
    }
    if (source1 > source_end) {
        target1 -= (source1 - source_end) * scale;
        source1 = source_end;
    }
    // The target is cut next and the source moved back by the amount divided by the scale. This
    // may undo part of the first cut's effect on the other side.
    if (target0 < 0) {
        source0 -= target0 / scale;
        target0 = 0;
    }
    if (target1 > target_end) {
        source1 -= (target1 - target_end) / scale;
        target1 = target_end;
    }
}

// BMP fields are little-endian and may be unaligned, so they are assembled byte by byte rather
// than read through a cast.
uint16_t read_le16(const uint8_t* bytes) { return uint16_t(bytes[0] | bytes[1] << 8); }
uint32_t read_le32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

constexpr size_t FILE_HEADER_SIZE = 14;
constexpr uint32_t CORE_HEADER_SIZE = 12;  // the oldest header: 16-bit sizes, 3-byte palette entries
constexpr uint32_t INFO_HEADER_SIZE = 40;
constexpr uint32_t COMPRESSION_NONE = 0;

}  // namespace

// The pitch rounds each row up to 4 bytes. For example, a 3-pixel RGB565 row is 6 bytes and gets a
// pitch of 8. The trailing () zero-fills the new storage.
bool make_picture(Picture* picture, int32_t width, int32_t height, PixelLayout layout) {
    if (width < 1 || height < 1 || width > MAX_PICTURE_SIDE || height > MAX_PICTURE_SIDE) return false;
    picture->width = width;
    picture->height = height;
    picture->layout = layout;
    picture->pitch = (width * bytes_per_pixel(layout) + 3) & ~3;
    picture->storage.reset(new std::byte[size_t(picture->pitch) * size_t(height)]());
    return true;
}

Rect whole(const Picture& picture) { return {0, 0, picture.width, picture.height}; }

Rect intersect(const Rect& rect, const Rect& bounds) {
    return {std::max(rect.left, bounds.left), std::max(rect.top, bounds.top), std::min(rect.right, bounds.right),
            std::min(rect.bottom, bounds.bottom)};
}

bool empty(const Rect& rect) { return rect.right <= rect.left || rect.bottom <= rect.top; }

// Colour is written as it stands: for RGB565 it is truncated to 16 bits, not converted.
void fill_rect(Picture* picture, const Rect& rect, uint32_t colour) {
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        if (picture->layout == PixelLayout::rgb565) {
            uint16_t* row = reinterpret_cast<uint16_t*>(picture->row(y));
            std::fill(row + rect.left, row + rect.right, static_cast<uint16_t>(colour));
        } else {
            uint32_t* row = reinterpret_cast<uint32_t*>(picture->row(y));
            std::fill(row + rect.left, row + rect.right, colour);
        }
    }
}

void copy_rect(Picture* destination, const Rect& rect, const Picture& source, int32_t source_x, int32_t source_y,
               const uint32_t* key) {
    if (destination->layout == PixelLayout::rgb565)
        copy_rows<uint16_t>(destination, rect, source, source_x, source_y, key);
    else
        copy_rows<uint32_t>(destination, rect, source, source_x, source_y, key);
}

void stretch_rect(Picture* destination, const Rect& to, const Picture& source, const Rect& from) {
    const int32_t source_width = from.right - from.left, source_height = from.bottom - from.top;
    const int32_t target_width = to.right - to.left, target_height = to.bottom - to.top;
    // Returning early here also keeps the scales below from dividing by zero.
    if (source_width <= 0 || source_height <= 0 || target_width <= 0 || target_height <= 0) return;

    // Each side is cut where it leaves its picture and the other side by as much, scaled; the
    // edges are rounded to whole pixels once, at the end.
    const double scale_x = double(target_width) / source_width;
    const double scale_y = double(target_height) / source_height;
    double source_x0 = from.left, source_x1 = from.right, source_y0 = from.top, source_y1 = from.bottom;
    double target_x0 = to.left, target_x1 = to.right, target_y0 = to.top, target_y1 = to.bottom;
    cut_axis(source_x0, source_x1, source.width, target_x0, target_x1, destination->width, scale_x);
    cut_axis(source_y0, source_y1, source.height, target_y0, target_y1, destination->height, scale_y);
    // Rounded, then cut to the picture while still in doubles: far-off edges never overflow.
    auto rounded = [](double x0, double x1, double y0, double y1, const Picture& picture) {
        const double left = std::round(x0), top = std::round(y0);
        const double right = left + std::round(x1 - x0), bottom = top + std::round(y1 - y0);
        auto cut = [](double edge, int32_t end) { return int32_t(std::clamp(edge, 0.0, double(end))); };
        return Rect{cut(left, picture.width), cut(top, picture.height), cut(right, picture.width),
                    cut(bottom, picture.height)};
    };
    const Rect picked = rounded(source_x0, source_x1, source_y0, source_y1, source);
    const Rect target = rounded(target_x0, target_x1, target_y0, target_y1, *destination);
    if (empty(picked) || empty(target)) return;

    // Nearest pixel in 16.16 steps, each sampled at the middle of its step.
    const int32_t width = target.right - target.left, height = target.bottom - target.top;
    // In 16.16 fixed point, a picked width of 4 on a target width of 8 gives a step of 0x8000. The
    // samples fall at 0x4000, 0xC000, 0x14000 and so on, so each source pixel is drawn twice.
    const uint32_t step_x = (uint32_t(picked.right - picked.left) << 16) / uint32_t(width);
    const uint32_t step_y = (uint32_t(picked.bottom - picked.top) << 16) / uint32_t(height);
    uint32_t position_y = step_y / 2;
    for (int32_t y = 0; y < height; ++y, position_y += step_y) {
        const int32_t source_row = picked.top + int32_t(position_y >> 16);
        uint8_t* row = destination->row(target.top + y);
        uint32_t position_x = step_x / 2;
        for (int32_t x = 0; x < width; ++x, position_x += step_x) {
            const uint32_t pixel = convert(read_pixel(source, picked.left + int32_t(position_x >> 16), source_row),
                                           source.layout, destination->layout);
            if (destination->layout == PixelLayout::rgb565)
                reinterpret_cast<uint16_t*>(row)[target.left + x] = static_cast<uint16_t>(pixel);
            else
                reinterpret_cast<uint32_t*>(row)[target.left + x] = pixel;
        }
    }
}

bool decode_bmp(const uint8_t* data, size_t size, Picture* picture, int32_t* stored_depth) {
    // Both the 14-byte file header and the shortest (core) info header must be present before any
    // field is read.
    if (!data || size < FILE_HEADER_SIZE + CORE_HEADER_SIZE || data[0] != 'B' || data[1] != 'M') return false;
    const uint32_t pixels_offset = read_le32(data + 10);
    const uint8_t* header = data + FILE_HEADER_SIZE;
    const uint32_t header_size = read_le32(header);
    const bool core = header_size == CORE_HEADER_SIZE;
    // A header that is neither core nor at least the 40-byte info header is rejected, as is one
    // that runs past the data.
    if (!core && (header_size < INFO_HEADER_SIZE || size - FILE_HEADER_SIZE < header_size)) return false;
    const int32_t width = core ? read_le16(header + 4) : int32_t(read_le32(header + 4));
    // The core height is read as signed 16 bits so that a negative value still marks a top-down
    // file.
    const int32_t stored_height = core ? int16_t(read_le16(header + 6)) : int32_t(read_le32(header + 8));
    const int32_t depth = read_le16(header + (core ? 10 : 14));
    const uint32_t compression = core ? COMPRESSION_NONE : read_le32(header + 16);
    const uint32_t colours_used = core ? 0 : read_le32(header + 32);
    const bool top_down = stored_height < 0;
    // Negated in 64 bits: the most negative height must not overflow.
    const int64_t height = top_down ? -int64_t(stored_height) : stored_height;
    if (compression != COMPRESSION_NONE || height > MAX_PICTURE_SIDE) return false;
    if (depth != 1 && depth != 4 && depth != 8 && depth != 24 && depth != 32) return false;
    Picture decoded;
    // make_picture rejects widths below 1 or above MAX_PICTURE_SIDE, which includes negative
    // 32-bit widths.
    if (!make_picture(&decoded, width, int32_t(height), PixelLayout::xrgb8888)) return false;

    std::vector<uint32_t> palette;
    if (depth <= 8) {
        const uint32_t most = uint32_t(1) << depth;
        // A colours_used of zero, or one larger than the depth allows, means a full palette of
        // 2^depth entries.
        const uint32_t count = colours_used == 0 || colours_used > most ? most : colours_used;
        const size_t entry = core ? 3 : 4;
        const size_t start = FILE_HEADER_SIZE + header_size;
        // The check divides rather than multiplies, so a huge count cannot overflow the
        // comparison.
        if (start > size || (size - start) / entry < count) return false;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* bgr = data + start + i * entry;
            palette.push_back(uint32_t(bgr[2]) << 16 | uint32_t(bgr[1]) << 8 | bgr[0]);
        }
    }
    // Rows are padded to 4 bytes. For example, 3 pixels at 24 bits take 72 bits, which rounds up
    // to 12 bytes.
    const size_t row_bytes = (size_t(width) * depth + 31) / 32 * 4;
    // The check divides again, so row_bytes * height is never computed and cannot overflow.
    if (pixels_offset > size || (size - pixels_offset) / row_bytes < size_t(height)) return false;
    for (int32_t y = 0; y < decoded.height; ++y) {
        // Bottom-up files store the lowest row first, so picture row y comes from file row
        // height-1-y.
        const uint8_t* bytes = data + pixels_offset + row_bytes * size_t(top_down ? y : decoded.height - 1 - y);
        uint32_t* row = reinterpret_cast<uint32_t*>(decoded.row(y));
        for (int32_t x = 0; x < width; ++x) {
            if (depth > 8) {
                // 32-bit pixels use only their first three bytes (blue, green, red).
                const uint8_t* bgr = bytes + size_t(x) * (depth / 8);
                row[x] = uint32_t(bgr[2]) << 16 | uint32_t(bgr[1]) << 8 | bgr[0];
                continue;
            }
            const int32_t bit = x * depth;
            // The leftmost pixel sits in the high bits of each byte. At depth 4, x = 0 shifts by 4
            // to take the high nibble, and x = 1 shifts by 0 to take the low nibble.
            const uint32_t index = bytes[bit / 8] >> (8 - depth - bit % 8) & ((1u << depth) - 1);
            // A shortened palette, set by colours_used, can leave indices with no entry.
            if (index >= palette.size()) return false;
            row[x] = palette[index];
        }
    }
    *picture = std::move(decoded);
    *stored_depth = depth;
    return true;
}

}  // namespace platform::internal
