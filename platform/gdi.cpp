#include "platform/gdi.h"

#include "platform/internal.h"
#include "platform/resources.h"

namespace platform {
namespace {

// Bitmaps are kept as XRGB8888 whatever their stored depth: every palette colour survives, and
// the conversion to a surface's format happens once, in stretch_copy.
constexpr uint32_t BITMAP_FORMAT = SDL_PIXELFORMAT_RGB888;

SDL_Surface* scaled_copy(SDL_Surface* picture, int width, int height) {
    SDL_Surface* scaled = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, BITMAP_FORMAT);
    if (scaled && SDL_BlitScaled(picture, nullptr, scaled, nullptr) != 0) {
        SDL_FreeSurface(scaled);
        return nullptr;
    }
    return scaled;
}

}  // namespace

Bitmap* load_bitmap(Module*, int id, int width, int height) {
    if (width < 0 || height < 0) return nullptr;
    const EmbeddedResource* resource = find_resource("BITMAP", nullptr, id);
    if (!resource) {
        SDL_SetError("the program has no bitmap %d", id);
        return nullptr;
    }
    SDL_Surface* decoded =
        SDL_LoadBMP_RW(SDL_RWFromConstMem(resource->data, static_cast<int>(resource->size)), 1);
    if (!decoded) return nullptr;
    int32_t stored_depth = decoded->format->BitsPerPixel;
    SDL_Surface* picture = SDL_ConvertSurfaceFormat(decoded, BITMAP_FORMAT, 0);
    SDL_FreeSurface(decoded);
    if (!picture) return nullptr;
    if (width || height) {
        SDL_Surface* scaled =
            scaled_copy(picture, width ? width : picture->w, height ? height : picture->h);
        SDL_FreeSurface(picture);
        if (!scaled) return nullptr;
        picture = scaled;
    }
    return new Bitmap{picture, stored_depth};
}

bool get_bitmap_info(const Bitmap* bitmap, BitmapInfo* info) {
    if (!bitmap || !info) return false;
    *info = {bitmap->picture->w, bitmap->picture->h, bitmap->bits_per_pixel};
    return true;
}

void delete_bitmap(Bitmap* bitmap) {
    if (!bitmap) return;
    SDL_FreeSurface(bitmap->picture);
    delete bitmap;
}

DeviceContext* create_memory_context() {
    if (internal::should_fail(Failure::memory_context)) return nullptr;
    return new DeviceContext{nullptr, true};
}

bool select_bitmap(DeviceContext* context, Bitmap* bitmap) {
    if (!context || !context->memory || !bitmap) return false;
    context->picture = bitmap->picture;
    return true;
}

void delete_context(DeviceContext* context) {
    if (context && context->memory) delete context;
}

bool stretch_copy(DeviceContext* destination, int x, int y, int w, int h, DeviceContext* source,
                  int src_x, int src_y, int src_w, int src_h) {
    if (!destination || !destination->picture || !source || !source->picture) return false;
    if (w <= 0 || h <= 0 || src_w <= 0 || src_h <= 0) return false;
    // Converted first and scaled second, so that equal sizes are a plain copy of converted pixels.
    SDL_Surface* converted = SDL_ConvertSurface(source->picture, destination->picture->format, 0);
    if (!converted) return false;
    SDL_Rect source_rect{src_x, src_y, src_w, src_h};
    SDL_Rect destination_rect{x, y, w, h};
    bool copied = SDL_BlitScaled(converted, &source_rect, destination->picture, &destination_rect) == 0;
    SDL_FreeSurface(converted);
    return copied;
}

}  // namespace platform
