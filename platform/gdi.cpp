/*
 * Decodes bitmap resources into XRGB8888 pictures, scaled when asked, and copies them between
 * drawing contexts. A memory context only points at the picture of the bitmap selected into it, so
 * that bitmap must outlive the selection. stretch_copy works on any two contexts that hold a
 * picture, whether memory contexts or a surface's.
 */
#include "platform/gdi.h"

#include "platform/internal.h"
#include "platform/resources.h"

namespace platform {

// Bitmaps are kept as XRGB8888 whatever their stored depth: every palette colour survives, and
// the conversion to a surface's format happens once, in stretch_copy.
Bitmap* load_bitmap(Module*, int id, int width, int height) {
    // Negative sizes are refused before any lookup; 0 keeps that dimension of the resource.
    if (width < 0 || height < 0) return nullptr;
    const EmbeddedResource* resource = find_resource("BITMAP", nullptr, id);
    if (!resource) {
        internal::set_error("the program has no bitmap %d", id);
        return nullptr;
    }
    auto* bitmap = new Bitmap{};
    if (!internal::decode_bmp(resource->data, resource->size, &bitmap->picture, &bitmap->bits_per_pixel)) {
        internal::set_error("bitmap %d is not a BMP file that can be read", id);
        delete bitmap;
        return nullptr;
    }
    // Only a given dimension is replaced: width 64 and height 0 on a 32x20 resource gives a 64x20
    // picture.
    if (width || height) {
        internal::Picture scaled;
        const internal::Picture& picture = bitmap->picture;
        const int32_t scaled_width = width ? width : picture.width;
        const int32_t scaled_height = height ? height : picture.height;
        if (!internal::make_picture(&scaled, scaled_width, scaled_height, internal::PixelLayout::xrgb8888)) {
            internal::set_error("bitmap %d cannot be scaled to %dx%d", id, scaled_width, scaled_height);
            delete bitmap;
            return nullptr;
        }
        internal::stretch_rect(&scaled, internal::whole(scaled), picture, internal::whole(picture));
        // The picture is replaced, but bits_per_pixel still reports the depth the resource was
        // stored with.
        bitmap->picture = std::move(scaled);
    }
    return bitmap;
}

bool get_bitmap_info(const Bitmap* bitmap, BitmapInfo* info) {
    if (!bitmap || !info) return false;
    *info = {bitmap->picture.width, bitmap->picture.height, bitmap->bits_per_pixel};
    return true;
}

void delete_bitmap(Bitmap* bitmap) { delete bitmap; }

DeviceContext* create_memory_context() {
    if (internal::should_fail(Failure::memory_context)) return nullptr;
    return new DeviceContext{nullptr, true};
}

bool select_bitmap(DeviceContext* context, Bitmap* bitmap) {
    if (!context || !context->memory || !bitmap) return false;
    context->picture = &bitmap->picture;
    return true;
}

void delete_context(DeviceContext* context) {
    // Only memory contexts are freed here; a context whose memory flag is false is left alone.
    if (context && context->memory) delete context;
}

bool stretch_copy(DeviceContext* destination, int x, int y, int w, int h, DeviceContext* source, int src_x, int src_y,
                  int src_w, int src_h) {
    if (!destination || !destination->picture || !source || !source->picture) return false;
    // Empty or negative sizes are refused here; cutting rectangles to their pictures is left to
    // stretch_rect.
    if (w <= 0 || h <= 0 || src_w <= 0 || src_h <= 0) return false;
    internal::stretch_rect(destination->picture, {x, y, x + w, y + h}, *source->picture,
                           {src_x, src_y, src_x + src_w, src_y + src_h});
    return true;
}

}  // namespace platform
