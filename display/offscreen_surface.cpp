/*
 * Makes and fills OffscreenSurface objects. create builds a plain offscreen surface of the given
 * size and placement, reads its depth back and sets colour key 0 for keyed blits.
 * create_from_bitmap sizes a surface to a loaded bitmap resource and copies the bitmap in, and
 * load_bitmap refills an existing surface. Both copies go through copy_bitmap, which restores the
 * surface's memory and then stretches the bitmap from a memory device context onto the surface's
 * own drawing context.
 */
#include "display/offscreen_surface.h"

#include "platform/window.h"

using namespace platform;

int OffscreenSurface::create(DrawDevice* device, int width, int height, uint32_t placement) {
    // A second create must not leak the surface already held.
    release();
    this->width = width;
    this->height = height;
    desc = {};
    desc.flags = DESC_CAPS | DESC_HEIGHT | DESC_WIDTH;
    desc.width = width;
    desc.height = height;
    desc.caps.caps = placement | CAPS_OFFSCREEN_PLAIN;
    DrawSurface* created = nullptr;
    if (draw_create_surface(device, &desc, &created) != DrawResult::ok) return 0;
    surface = created;
    PixelFormat format{};
    surface_get_pixel_format(surface, &format);
    // The depth is read from the created surface, so the placement and device decide it rather
    // than the caller.
    bits_per_pixel = static_cast<int32_t>(format.rgb_bit_count);
    ColorKey key{0, 0};
    surface_set_color_key(surface, COLOR_KEY_SRC_BLT, &key);
    return 1;
}

int OffscreenSurface::create_from_bitmap(DrawDevice* device, int id, uint32_t placement) {
    Bitmap* bitmap = platform::load_bitmap(program_module(), id, 0, 0);
    if (!bitmap) return 0;
    BitmapInfo info{};
    get_bitmap_info(bitmap, &info);
    // The result of create is not checked; the 1 returned below reflects only that the bitmap
    // loaded.
    create(device, info.width, info.height, placement);
    copy_bitmap(bitmap, 0, 0, 0, 0);
    delete_bitmap(bitmap);
    return 1;
}

int OffscreenSurface::load_bitmap(int id, int cx, int cy) {
    Bitmap* bitmap = platform::load_bitmap(program_module(), id, cx, cy);
    if (!bitmap) return 0;
    copy_bitmap(bitmap, 0, 0, 0, 0);
    delete_bitmap(bitmap);
    return 1;
}

int OffscreenSurface::copy_bitmap(Bitmap* bitmap, int x, int y, int dx, int dy) {
    if (!bitmap || !surface) return 0;
    // Restoring first gives lost video memory back before drawing; the restore fails while the
    // screen is away, and nothing is copied then.
    if (surface_restore(surface) != DrawResult::ok) return 0;
    DeviceContext* memory = create_memory_context();
    if (!memory) debug_output("createcompatible dc failed\n");
    select_bitmap(memory, bitmap);
    BitmapInfo info{};
    get_bitmap_info(bitmap, &info);
    // A bitmap 64 pixels wide with dx 0 copies all 64 columns.
    if (dx == 0) dx = info.width;
    if (dy == 0) dy = info.height;
    desc = {};
    desc.flags = DESC_HEIGHT | DESC_WIDTH;
    // The size is read back from the surface so that the stretch always covers the whole surface,
    // whatever the bitmap's size.
    surface_get_desc(surface, &desc);
    DeviceContext* target = nullptr;
    if (surface_get_dc(surface, &target) != DrawResult::ok) {
        delete_context(memory);
        return 0;
    }
    stretch_copy(target, 0, 0, desc.width, desc.height, memory, x, y, dx, dy);
    surface_release_dc(surface, target);
    delete_context(memory);
    return 1;
}

int OffscreenSurface::release() {
    if (surface) {
        // A locked surface is unlocked before it is released.
        if (locked_bits) surface_unlock(surface, nullptr);
        surface_release(surface);
        surface = nullptr;
    }
    locked_bits = nullptr;
    pitch = 0;
    return 1;
}
