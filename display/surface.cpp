/*
 * Holds the state common to Display and OffscreenSurface. lock maps the surface's pixels and
 * caches the pointer and pitch until unlock. fill and blit_keyed go through waiting blits.
 * put_pixel16 writes into bits already locked.
 */
#include "display/surface.h"

#include <cstddef>
#include <cstring>

using namespace platform;

Surface::Surface()
    : surface(nullptr),
      desc{},
      blt_fx{},
      attach_caps{},
      pitch(0),
      bits_per_pixel(0),
      width(0),
      height(0),
      locked_bits(nullptr) {}

// Nothing is released here; the derived classes' release calls do that.
Surface::~Surface() {
    surface = nullptr;
    locked_bits = nullptr;
}

uint8_t* Surface::lock() {
    // A repeated lock returns the cached pointer without locking again, so one unlock ends it.
    if (locked_bits) return locked_bits;
    if (!surface) return nullptr;
    desc = {};
    if (surface_lock(surface, nullptr, &desc, LOCK_WAIT) != DrawResult::ok) return nullptr;
    pitch = desc.pitch;
    locked_bits = static_cast<uint8_t*>(desc.bits);
    return locked_bits;
}

int Surface::unlock() {
    if (!locked_bits) return 0;
    // On failure the surface stays locked and the pointer is kept.
    if (surface_unlock(surface, nullptr) != DrawResult::ok) return 0;
    locked_bits = nullptr;
    pitch = 0;
    return 1;
}

int Surface::fill(uint32_t colour) {
    blt_fx = {};
    blt_fx.fill_color = colour;
    if (surface) surface_blt(surface, nullptr, nullptr, nullptr, BLT_COLOR_FILL | BLT_WAIT, &blt_fx);
    return 1;
}

int Surface::blit_keyed(Surface& destination, int x, int y, int w, int h, int src_x, int src_y) {
    if (!surface || !destination.surface) return 0;
    Rect to{x, y, x + w, y + h};
    Rect from{src_x, src_y, src_x + w, src_y + h};
    // Both rectangles have the same w and h, so nothing is stretched; source pixels equal to the
    // colour key are skipped.
    return surface_blt(destination.surface, &to, surface, &from, BLT_KEY_SRC | BLT_WAIT, nullptr) == DrawResult::ok ? 1
                                                                                                                    : 0;
}

int put_pixel16(uint8_t* bits, int32_t pitch, int x, int y, uint16_t colour) {
    // Each pixel is 2 bytes, so x 3, y 2 at pitch 1280 writes at byte 2566. The caller keeps x and
    // y inside the locked surface.
    std::memcpy(bits + static_cast<ptrdiff_t>(pitch) * y + 2 * static_cast<ptrdiff_t>(x), &colour, sizeof colour);
    return 1;
}
