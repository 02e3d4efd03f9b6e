/*
 * Drives the platform draw device behind Display. init creates the device, sets its cooperative
 * level and display mode, builds a flipping primary surface with one attached back buffer, keeps
 * that back buffer as the inherited surface and clears both; present flips the pair and release
 * drops them. Each init failure after the device exists goes through release, so a 0 leaves
 * nothing held. set_clip_rects builds a rectangle region in a temporary buffer and hands it to a
 * new clipper on the back buffer.
 */
#include "display/display.h"

#include <algorithm>
#include <cstddef>
#include <new>

using namespace platform;

namespace {

// A failed flip is tried this many times in all before the frame is given up.
constexpr int FLIP_ATTEMPTS = 2;

// Used only for full-screen init; a windowed init asks for COOP_NORMAL instead.
constexpr uint32_t FULL_SCREEN_EXCLUSIVE = COOP_FULLSCREEN | COOP_ALLOW_REBOOT | COOP_EXCLUSIVE | COOP_ALLOW_MODEX;

}  // namespace

Display::Display() : direct_draw(nullptr), primary(nullptr), clipper(nullptr), window(nullptr) {}

int Display::init(Window* window, int width, int height, int bits_per_pixel, bool windowed) {
    // A second init first gives up the device and surfaces of the first.
    if (direct_draw) release();
    this->window = window;
    this->width = width;
    this->height = height;
    this->bits_per_pixel = bits_per_pixel;
    DrawDevice* device = nullptr;
    if (draw_create(&device) != DrawResult::ok) return 0;
    direct_draw = device;
    uint32_t level = windowed ? COOP_NORMAL : FULL_SCREEN_EXCLUSIVE;
    // The display mode is set in windowed mode as well as full screen.
    if (draw_set_cooperative_level(direct_draw, window, level) != DrawResult::ok ||
        draw_set_display_mode(direct_draw, width, height, bits_per_pixel) != DrawResult::ok) {
        release();
        return 0;
    }
    // The complex, flippable primary with a back buffer count of 1 is a chain of two surfaces: the
    // primary and one back buffer.
    desc = {};
    desc.flags = DESC_CAPS | DESC_BACK_BUFFER_COUNT;
    desc.caps.caps = CAPS_PRIMARY_SURFACE | CAPS_FLIP | CAPS_COMPLEX;
    desc.back_buffer_count = 1;
    DrawSurface* created = nullptr;
    if (draw_create_surface(direct_draw, &desc, &created) != DrawResult::ok) {
        release();
        return 0;
    }
    primary = created;
    attach_caps = {CAPS_BACK_BUFFER};
    DrawSurface* back_buffer = nullptr;
    // The back buffer is only borrowed from the primary; release frees the primary and leaves the
    // back buffer to go with it.
    if (surface_get_attached(primary, &attach_caps, &back_buffer) != DrawResult::ok) {
        release();
        return 0;
    }
    surface = back_buffer;
    blt_fx = {};
    blt_fx.fill_color = 0;
    // The primary is cleared directly here, then fill(0) clears the back buffer through the
    // inherited surface.
    surface_blt(primary, nullptr, nullptr, nullptr, BLT_COLOR_FILL | BLT_WAIT, &blt_fx);
    fill(0);
    return 1;
}

int Display::set_clip_rects(int count, const Rect* rects) {
    // Needs a successful init first; a count of 0 is allowed with null rects.
    if (!direct_draw || !surface || count < 0 || (count > 0 && !rects)) return 0;
    DrawClipper* created = nullptr;
    if (draw_create_clipper(direct_draw, 0, &created) != DrawResult::ok) return 0;
    clipper = created;
    size_t bytes = sizeof(RegionHeader) + sizeof(Rect) * static_cast<size_t>(count);
    void* buffer = ::operator new(bytes, std::nothrow);
    if (!buffer) return 0;
    auto* header = new (buffer) RegionHeader{};
    header->header_size = sizeof(RegionHeader);
    header->type = REGION_RECTANGLES;
    header->count = static_cast<uint32_t>(count);
    header->region_size = static_cast<uint32_t>(sizeof(Rect) * static_cast<size_t>(count));
    // The bound starts inverted so that the first rectangle's edges replace it through min and
    // max; for example {10,20,30,40} and {0,50,15,60} give {0,20,30,60}. With a count of 0 it
    // stays inverted.
    header->bound = {64000, 64000, -64000, -64000};
    // The rectangles follow the header in the same buffer, region_size bytes of them.
    auto* listed = reinterpret_cast<Rect*>(header + 1);
    for (int i = 0; i < count; ++i) {
        new (&listed[i]) Rect(rects[i]);
        header->bound.left = std::min(header->bound.left, rects[i].left);
        header->bound.top = std::min(header->bound.top, rects[i].top);
        header->bound.right = std::max(header->bound.right, rects[i].right);
        header->bound.bottom = std::max(header->bound.bottom, rects[i].bottom);
    }
    bool attached = clipper_set_clip_list(clipper, header, 0) == DrawResult::ok &&
                    surface_set_clipper(surface, clipper) == DrawResult::ok;
    ::operator delete(buffer);
    return attached ? 1 : 0;
}

int Display::present() {
    if (locked_bits || !primary) return 0;
    // Any result other than ok or surface_lost is retried once; after two failures the frame is
    // dropped and 1 is still returned.
    for (int attempt = 0; attempt < FLIP_ATTEMPTS; ++attempt) {
        DrawResult result = surface_flip(primary, nullptr, FLIP_WAIT);
        if (result == DrawResult::ok) break;
        // The screen was taken away: every surface is given its memory back once the screen is
        // back (until then the restore fails) and this frame is skipped; the next frame redraws
        // the back buffer in full. Nothing waits for the screen to come back.
        if (result == DrawResult::surface_lost) {
            draw_restore_all_surfaces(direct_draw);
            break;
        }
    }
    return 1;
}

// Only the primary and the device are released; the clipper and back-buffer pointers are just
// cleared, while width, height and depth are kept.
int Display::release() {
    if (primary) surface_release(primary);
    primary = nullptr;
    surface = nullptr;
    if (direct_draw) draw_release(direct_draw);
    direct_draw = nullptr;
    clipper = nullptr;
    locked_bits = nullptr;
    pitch = 0;
    return 1;
}
