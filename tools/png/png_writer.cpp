/*
 * Encodes a buffer of 8-bit RGB or RGBA rows into PNG bytes in memory. libpng's output callbacks
 * append to a vector, and its error callback jumps back into encode_png, which then returns an
 * empty vector.
 */
#include "tools/png/png_writer.h"

#include <png.h>

namespace {

// libpng's write callback: appends each chunk of encoded bytes to the vector passed in as the I/O
// pointer.
void append(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void flush(png_structp) {}

// libpng's own handlers print; a failure is reported by the empty result instead.
[[noreturn]] void quiet_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quiet_warning(png_structp, png_const_charp) {}

}  // namespace

std::vector<uint8_t> encode_png(int width, int height, const std::vector<uint8_t>& pixels, PngPixels kind) {
    std::vector<uint8_t> out;
    const size_t channels = kind == PngPixels::rgb ? 3 : 4;
    // Rejects a nonpositive size or a buffer that is not exactly width·height·channels bytes; 2×2
    // RGB needs 12 bytes.
    if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * height * channels) return out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // quiet_error's png_longjmp returns here with a nonzero value, and the structures are freed.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        // Returns a fresh empty vector, so a partly written `out` is never handed back.
        return {};
    }
    png_set_write_fn(png, &out, append, flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 kind == PngPixels::rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows are width·channels bytes apart, top row first.
    for (int y = 0; y < height; ++y) png_write_row(png, pixels.data() + static_cast<size_t>(y) * width * channels);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}
