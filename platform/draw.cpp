/*
 * Emulates a 16-bit draw device on RGB565 pictures held in memory. A device is given a window and
 * a mode, then a primary surface with at most one back buffer, plus offscreen surfaces and
 * clippers. A flip swaps the pictures of the primary and its back buffer and shows the new front,
 * either on the system screen or in the headless frame copy. Every surface is listed in the shared
 * presentation record, which is how device loss, minimising and draw_release reach it. A lost
 * surface refuses blits, flips, locks and contexts until it is restored.
 */
#include "platform/draw.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "platform/internal.h"
#include "platform/system.h"

namespace platform {

// When a surface has a clipper, blits draw only inside its rectangles, one rectangle at a time.
struct DrawClipper {
    std::vector<Rect> rects;
};

using internal::Picture;

struct DrawSurface {
    DrawDevice* device;               // the device of a flip chain; null for offscreen surfaces
    DrawDevice* owner;                // the device that created it, until that device is released
    std::unique_ptr<Picture> pixels;  // RGB565
    uint32_t caps;
    DrawSurface* back_buffer;  // a primary's
    DrawSurface* front;        // a back buffer's primary
    DrawClipper* clipper;
    // has_key and key are set by surface_set_color_key and used only by BLT_KEY_SRC blits.
    bool has_key;
    uint32_t key;
    // While locked or context_out is set the surface is busy, and blits, flips, locks and contexts
    // on it fail.
    bool locked;
    bool context_out;
    // Set when the device's surfaces are lost or the window is minimised; such a surface answers
    // surface_lost until restored.
    bool lost;
};

// draw_set_cooperative_level gives the device its window and draw_set_display_mode its size; it
// holds at most one primary.
struct DrawDevice {
    Window* window;
    bool full_screen;  // else the picture is shown in the window
    bool mode_set;
    int width;
    int height;
    internal::SystemScreen* screen;  // a system backend's, while the mode is set
    DrawSurface* primary;
    // The clippers are owned here, so they are freed with the device.
    std::vector<std::unique_ptr<DrawClipper>> clippers;
};

namespace {

struct Presentation {
    // Holds each surface from new_surface until free_surface; device-wide loss, restore and
    // release walk this list.
    std::vector<DrawSurface*> live_surfaces;
    int modes_held = 0;
    std::vector<uint16_t> frame;
    int frame_width = 0;
    int frame_height = 0;
    uint64_t count = 0;
    std::function<void(uint64_t)> hook;
    bool minimised = false;
};

Presentation presentation;

// 16 bits per pixel: red in the top 5 bits, green in the middle 6, blue in the low 5.
const PixelFormat RGB565_FORMAT{16, 0xF800, 0x07E0, 0x001F};

// Returns null when make_picture fails. Otherwise the surface starts with every flag clear and no
// device or owner, and it is registered as live.
DrawSurface* new_surface(int width, int height, uint32_t caps) {
    auto pixels = std::make_unique<Picture>();
    if (!internal::make_picture(pixels.get(), width, height, internal::PixelLayout::rgb565)) return nullptr;
    auto* surface = new DrawSurface{};
    surface->pixels = std::move(pixels);
    surface->caps = caps;
    presentation.live_surfaces.push_back(surface);
    return surface;
}

void free_surface(DrawSurface* surface) {
    std::erase(presentation.live_surfaces, surface);
    delete surface;
}

bool busy(const DrawSurface* surface) { return surface->locked || surface->context_out; }

void lose_every_surface() {
    for (DrawSurface* surface : presentation.live_surfaces) surface->lost = true;
}

// Right and bottom are exclusive, so a 640-wide picture takes rects up to right = 640.
bool inside(const Rect& rect, const Picture& pixels) {
    return rect.left >= 0 && rect.top >= 0 && rect.right <= pixels.width && rect.bottom <= pixels.height;
}

void release_presentation(DrawDevice* device) {
    if (device->screen) internal::system_close_screen(device->screen, internal::system_window(device->window));
    device->screen = nullptr;
}

// Shows width x height pictures full screen or in the window, as the cooperative level asked.
bool open_presentation(DrawDevice* device, int width, int height) {
    internal::SystemWindow* window = internal::system_window(device->window);
    if (!window) {
        internal::set_error("the display has no window to show its pictures in");
        return false;
    }
    device->screen = internal::system_open_screen(window, width, height, device->full_screen);
    return device->screen != nullptr;
}

// The headless backend keeps a tightly packed copy, width * 2 bytes per row taken from
// picture.row, then counts it and calls the hook with the new count, so the first frame reports 1.
void show(DrawDevice* device, const Picture& picture) {
    if (internal::system_backend_active()) {
        internal::system_show_frame(device->screen, picture);
        return;
    }
    presentation.frame_width = picture.width;
    presentation.frame_height = picture.height;
    presentation.frame.resize(static_cast<size_t>(picture.width) * picture.height);
    for (int row = 0; row < picture.height; ++row)
        std::memcpy(&presentation.frame[static_cast<size_t>(row) * picture.width], picture.row(row),
                    static_cast<size_t>(picture.width) * 2);
    ++presentation.count;
    if (presentation.hook) presentation.hook(presentation.count);
}

}  // namespace

DrawResult draw_create(DrawDevice** device) {
    if (!device || internal::should_fail(Failure::draw_create)) return DrawResult::failed;
    *device = new DrawDevice{};
    return DrawResult::ok;
}

// Surfaces outlive their device. Their links to it and to its clippers, which are freed with it,
// are cleared, so a later flip on a primary fails instead of reaching the freed device.
void draw_release(DrawDevice* device) {
    if (!device) return;
    for (DrawSurface* surface : presentation.live_surfaces) {
        if (surface->device == device) surface->device = nullptr;
        if (surface->owner == device) surface->owner = nullptr;
        for (const std::unique_ptr<DrawClipper>& clipper : device->clippers)
            if (surface->clipper == clipper.get()) surface->clipper = nullptr;
    }
    if (device->mode_set) {
        release_presentation(device);
        --presentation.modes_held;
    }
    delete device;
}

DrawResult draw_set_cooperative_level(DrawDevice* device, Window* window, uint32_t flags) {
    if (!device || !window || internal::should_fail(Failure::cooperative_level)) return DrawResult::failed;
    device->window = window;
    // Any flags without COOP_NORMAL mean full screen.
    device->full_screen = !(flags & COOP_NORMAL);
    return DrawResult::ok;
}

DrawResult draw_set_display_mode(DrawDevice* device, int width, int height, int bits_per_pixel) {
    // The depth is checked first, so that this failure alone leaves a reason.
    if (bits_per_pixel != 16) {
        internal::set_error("%d bits per pixel asked for; only 16 are offered", bits_per_pixel);
        return DrawResult::failed;
    }
    if (!device || !device->window || device->mode_set || width <= 0 || height <= 0 ||
        internal::should_fail(Failure::display_mode))
        return DrawResult::failed;
    // A device takes a mode only once. On a system backend the screen opens before anything is
    // recorded, so a failure leaves the device without a mode.
    if (internal::system_backend_active() && !open_presentation(device, width, height)) return DrawResult::failed;
    device->mode_set = true;
    device->width = width;
    device->height = height;
    ++presentation.modes_held;
    return DrawResult::ok;
}

DrawResult draw_create_surface(DrawDevice* device, SurfaceDesc* desc, DrawSurface** surface) {
    if (!device || !desc || !surface || internal::should_fail(Failure::create_surface)) return DrawResult::failed;
    uint32_t caps = desc->flags & DESC_CAPS ? desc->caps.caps : 0;
    if (caps & CAPS_PRIMARY_SURFACE) {
        uint32_t back_buffers = desc->flags & DESC_BACK_BUFFER_COUNT ? desc->back_buffer_count : 0;
        bool chain = (caps & (CAPS_FLIP | CAPS_COMPLEX)) == (CAPS_FLIP | CAPS_COMPLEX);
        // A primary needs a set mode and no existing primary. It has one back buffer exactly when
        // FLIP and COMPLEX are both asked: FLIP|COMPLEX with a count of 1 builds a chain, while
        // FLIP alone with a count of 1 fails.
        if (!device->mode_set || device->primary || back_buffers > 1 || (back_buffers == 1) != chain)
            return DrawResult::failed;
        DrawSurface* primary = new_surface(device->width, device->height, caps);
        if (!primary) return DrawResult::failed;
        if (back_buffers == 1) {
            primary->back_buffer = new_surface(device->width, device->height, CAPS_BACK_BUFFER);
            if (!primary->back_buffer) {
                // If the back buffer cannot be made, the primary is freed again, so no half-built
                // chain stays registered.
                free_surface(primary);
                return DrawResult::failed;
            }
            primary->back_buffer->front = primary;
            primary->back_buffer->device = device;
        }
        primary->device = device;
        primary->owner = device;
        if (primary->back_buffer) primary->back_buffer->owner = device;
        device->primary = primary;
        *surface = primary;
        return DrawResult::ok;
    }
    // An offscreen surface needs both DESC_WIDTH and DESC_HEIGHT with positive sizes; it has an
    // owner but no device.
    bool sized = (desc->flags & (DESC_WIDTH | DESC_HEIGHT)) == (DESC_WIDTH | DESC_HEIGHT);
    if (!sized || desc->width <= 0 || desc->height <= 0) return DrawResult::failed;
    DrawSurface* offscreen = new_surface(desc->width, desc->height, caps);
    if (!offscreen) return DrawResult::failed;
    offscreen->owner = device;
    *surface = offscreen;
    return DrawResult::ok;
}

DrawResult draw_create_clipper(DrawDevice* device, uint32_t, DrawClipper** clipper) {
    if (!device || !clipper || internal::should_fail(Failure::create_clipper)) return DrawResult::failed;
    device->clippers.push_back(std::make_unique<DrawClipper>());
    *clipper = device->clippers.back().get();
    return DrawResult::ok;
}

DrawResult clipper_set_clip_list(DrawClipper* clipper, const RegionHeader* region, uint32_t) {
    if (!clipper || !region || region->type != REGION_RECTANGLES || internal::should_fail(Failure::set_clip_list))
        return DrawResult::failed;
    // region->count rectangles follow the header directly in memory, and they replace the
    // clipper's previous list.
    const Rect* rects = reinterpret_cast<const Rect*>(region + 1);
    clipper->rects.assign(rects, rects + region->count);
    return DrawResult::ok;
}

void surface_release(DrawSurface* surface) {
    // A back buffer cannot be released alone. Releasing its primary frees both and clears the
    // device's primary, so a new chain can be created.
    if (!surface || surface->front) return;
    if (surface->device && surface->device->primary == surface) surface->device->primary = nullptr;
    if (surface->back_buffer) free_surface(surface->back_buffer);
    free_surface(surface);
}

DrawResult surface_get_attached(DrawSurface* surface, const SurfaceCaps* caps, DrawSurface** attached) {
    if (!surface || !caps || !attached || !(caps->caps & CAPS_BACK_BUFFER) || !surface->back_buffer ||
        internal::should_fail(Failure::attached_surface))
        return DrawResult::failed;
    *attached = surface->back_buffer;
    return DrawResult::ok;
}

DrawResult surface_blt(DrawSurface* destination, const Rect* destination_rect, DrawSurface* source,
                       const Rect* source_rect, uint32_t flags, const BltFx* fx) {
    bool fill = flags & BLT_COLOR_FILL;
    // Checks run in order: null arguments fail, then a lost surface answers surface_lost even if
    // it is also busy, then a busy surface fails.
    if (!destination || (fill ? !fx : !source)) return DrawResult::failed;
    if (destination->lost || (!fill && source->lost)) return DrawResult::surface_lost;
    if (busy(destination) || (!fill && busy(source))) return DrawResult::failed;
    Rect to = destination_rect ? *destination_rect : internal::whole(*destination->pixels);
    if (internal::empty(to)) return DrawResult::failed;
    // Without a clipper the target must lie wholly on the surface; with one it is cut to the
    // surface instead.
    if (!destination->clipper && !inside(to, *destination->pixels)) return DrawResult::failed;
    Rect from{};
    if (!fill) {
        from = source_rect ? *source_rect : internal::whole(*source->pixels);
        // There is no stretching: source and target must be the same size, and the source must lie
        // inside its surface.
        if (internal::empty(from) || !inside(from, *source->pixels) || from.right - from.left != to.right - to.left ||
            from.bottom - from.top != to.bottom - to.top)
            return DrawResult::failed;
    }
    const bool keyed = !fill && (flags & BLT_KEY_SRC) && source->has_key;
    // Each cut maps back to the source by its offset in the target: with from.left 0, to.left 600
    // and a clip starting at 620, the source column is 0 + 620 - 600 = 20.
    auto draw = [&](const Rect& cut) {
        if (internal::empty(cut)) return;
        if (fill)
            internal::fill_rect(destination->pixels.get(), cut, fx->fill_color);
        else
            internal::copy_rect(destination->pixels.get(), cut, *source->pixels, from.left + cut.left - to.left,
                                from.top + cut.top - to.top, keyed ? &source->key : nullptr);
    };
    // Cut to the surface once; each of the clipper's rectangles then cuts what is left.
    const Rect bounded = internal::intersect(to, internal::whole(*destination->pixels));
    if (!destination->clipper) {
        draw(bounded);
        return DrawResult::ok;
    }
    // Each clip rectangle is drawn separately, so an area that two rectangles share is drawn
    // twice.
    for (const Rect& clip : destination->clipper->rects) draw(internal::intersect(bounded, clip));
    return DrawResult::ok;
}

DrawResult surface_flip(DrawSurface* primary, DrawSurface* target, uint32_t) {
    // target must be null, because only the primary's own back buffer can be flipped.
    if (!primary || target || !primary->back_buffer || !primary->device) return DrawResult::failed;
    DrawSurface* back = primary->back_buffer;
    if (primary->lost || back->lost) return DrawResult::surface_lost;
    if (busy(primary) || busy(back)) return DrawResult::failed;
    // After the swap the back buffer holds the previous front picture, not a copy of the one just
    // shown.
    std::swap(primary->pixels, back->pixels);
    show(primary->device, *primary->pixels);
    return DrawResult::ok;
}

DrawResult surface_lock(DrawSurface* surface, const Rect* rect, SurfaceDesc* desc, uint32_t) {
    // Only whole-surface locks are allowed, so a rect fails. Unlike surface_get_desc, the lock
    // also hands out the bits and the pitch.
    if (!surface || rect || !desc || internal::should_fail(Failure::lock)) return DrawResult::failed;
    if (surface->lost) return DrawResult::surface_lost;
    if (busy(surface)) return DrawResult::failed;
    surface->locked = true;
    desc->flags = DESC_WIDTH | DESC_HEIGHT | DESC_CAPS;
    desc->width = surface->pixels->width;
    desc->height = surface->pixels->height;
    desc->pitch = surface->pixels->pitch;
    desc->bits = surface->pixels->bits();
    desc->caps.caps = surface->caps;
    desc->pixel_format = RGB565_FORMAT;
    return DrawResult::ok;
}

DrawResult surface_unlock(DrawSurface* surface, const Rect* rect) {
    if (!surface || rect || !surface->locked || internal::should_fail(Failure::unlock)) return DrawResult::failed;
    surface->locked = false;
    return DrawResult::ok;
}

DrawResult surface_get_pixel_format(DrawSurface* surface, PixelFormat* format) {
    if (!surface || !format) return DrawResult::failed;
    *format = RGB565_FORMAT;
    return DrawResult::ok;
}

DrawResult surface_set_color_key(DrawSurface* surface, uint32_t flags, const ColorKey* key) {
    // Only the key's low value is kept.
    if (!surface || !key || !(flags & COLOR_KEY_SRC_BLT)) return DrawResult::failed;
    surface->has_key = true;
    surface->key = key->low;
    return DrawResult::ok;
}

DrawResult surface_get_desc(DrawSurface* surface, SurfaceDesc* desc) {
    if (!surface || !desc) return DrawResult::failed;
    desc->flags = DESC_WIDTH | DESC_HEIGHT | DESC_CAPS;
    desc->width = surface->pixels->width;
    desc->height = surface->pixels->height;
    desc->caps.caps = surface->caps;
    desc->pixel_format = RGB565_FORMAT;
    return DrawResult::ok;
}

DrawResult surface_restore(DrawSurface* surface) {
    if (!surface || internal::should_fail(Failure::restore)) return DrawResult::failed;
    // While minimised nothing is restored and a lost surface stays lost. Otherwise the surface is
    // cleared, together with a primary's back buffer.
    if (presentation.minimised) return surface->lost ? DrawResult::surface_lost : DrawResult::ok;
    surface->lost = false;
    if (surface->back_buffer) surface->back_buffer->lost = false;
    return DrawResult::ok;
}

DrawResult draw_restore_all_surfaces(DrawDevice* device) {
    if (!device || internal::should_fail(Failure::restore)) return DrawResult::failed;
    // Fails as a whole while minimised; otherwise it clears only the surfaces this device created.
    if (presentation.minimised) return DrawResult::surface_lost;
    for (DrawSurface* surface : presentation.live_surfaces)
        if (surface->owner == device) surface->lost = false;
    return DrawResult::ok;
}

DrawResult draw_lose_surfaces(DrawDevice* device) {
    // Needs a set mode, and marks lost only the surfaces this device owns.
    if (!device || !device->mode_set) return DrawResult::failed;
    for (DrawSurface* surface : presentation.live_surfaces)
        if (surface->owner == device) surface->lost = true;
    return DrawResult::ok;
}

DrawResult surface_set_clipper(DrawSurface* surface, DrawClipper* clipper) {
    if (!surface || internal::should_fail(Failure::set_clipper)) return DrawResult::failed;
    surface->clipper = clipper;
    return DrawResult::ok;
}

DrawResult surface_get_dc(DrawSurface* surface, DeviceContext** context) {
    if (!surface || !context || internal::should_fail(Failure::get_dc)) return DrawResult::failed;
    if (surface->lost) return DrawResult::surface_lost;
    if (busy(surface)) return DrawResult::failed;
    // The context wraps this surface's picture, and the surface stays busy until
    // surface_release_dc frees it.
    surface->context_out = true;
    *context = new DeviceContext{surface->pixels.get(), false};
    return DrawResult::ok;
}

DrawResult surface_release_dc(DrawSurface* surface, DeviceContext* context) {
    // Memory contexts are rejected, as is a release on a surface that has no context out.
    if (!surface || !context || context->memory || !surface->context_out) return DrawResult::failed;
    surface->context_out = false;
    delete context;
    return DrawResult::ok;
}

bool current_display_mode(DisplayMode*) { return false; }

std::string draw_describe(const DrawDevice* device) {
    if (!device) return "no display device";
    if (internal::system_backend_active())
        return device->screen ? internal::system_describe_screen(device->screen) : "no display mode set yet";
    char line[64];
    std::snprintf(line, sizeof line, "headless, pictures of %dx%d", device->width, device->height);
    return line;
}

const uint16_t* headless_presented_frame() { return presentation.frame.empty() ? nullptr : presentation.frame.data(); }

int headless_presented_width() { return presentation.frame_width; }

int headless_presented_height() { return presentation.frame_height; }

uint64_t headless_presented_count() { return presentation.count; }

void headless_on_present(std::function<void(uint64_t count)> hook) { presentation.hook = std::move(hook); }

bool headless_display_mode_set() { return presentation.modes_held > 0; }

int headless_live_surfaces() { return static_cast<int>(presentation.live_surfaces.size()); }

void headless_lose_surfaces() { lose_every_surface(); }

void headless_minimise_window() { internal::window_minimised(true); }

void headless_restore_window() { internal::window_minimised(false); }

namespace internal {

void window_minimised(bool minimised) {
    // Surfaces are lost only on the change into minimised; restoring the window clears no loss by
    // itself.
    if (minimised && !presentation.minimised) lose_every_surface();
    presentation.minimised = minimised;
}

// Live surfaces and held modes remain. The shown picture, the count, the hook and the minimised
// flag are reset, and every surface is marked not lost.
void reset_presentation() {
    presentation.frame.clear();
    presentation.frame_width = 0;
    presentation.frame_height = 0;
    presentation.count = 0;
    presentation.hook = nullptr;
    presentation.minimised = false;
    for (DrawSurface* surface : presentation.live_surfaces) surface->lost = false;
}

}  // namespace internal
}  // namespace platform
