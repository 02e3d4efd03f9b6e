// The display device and its surfaces: full screen or in a window, a primary surface with one
// back buffer and flip, offscreen surfaces, clippers, colour fills, source-colour-keyed blits and
// locking. Main thread only.
//
// On Windows these are DirectDraw 7's own calls (platform/win32_draw.cpp): full screen sets the
// display mode, and the surfaces are the display's. Everywhere else:
// the screen's own mode never changes: full screen, the window covers the whole desktop and the
// picture of the display mode's size is shown at the largest size that fits, its aspect kept,
// with black bars where the screen's aspect differs; in a window (COOP_NORMAL) it fits the
// window the same way, whatever size the user gives the window.
//
// Every surface is 16 bits per pixel, RGB565. "Video" and "system" memory are both plain memory
// here; the placement is kept and has no other effect. Surfaces are lost when the screen is
// taken away (the window minimised; simulated by the headless backend): every operation on a
// lost surface but restore returns surface_lost, and restoring fails with surface_lost until the
// screen is back.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct Window;
struct DeviceContext;
struct DrawDevice;   // the display device
struct DrawSurface;  // a surface of the device
struct DrawClipper;  // a clip list; owned by its device and freed with it

enum class DrawResult { ok, failed, surface_lost };

struct Rect {
    int32_t left;
    int32_t top;
    int32_t right;   // exclusive
    int32_t bottom;  // exclusive
};

// Surface capabilities.
inline constexpr uint32_t CAPS_BACK_BUFFER = 0x00000004;
inline constexpr uint32_t CAPS_COMPLEX = 0x00000008;
inline constexpr uint32_t CAPS_FLIP = 0x00000010;
inline constexpr uint32_t CAPS_OFFSCREEN_PLAIN = 0x00000040;
inline constexpr uint32_t CAPS_PRIMARY_SURFACE = 0x00000200;
inline constexpr uint32_t CAPS_SYSTEM_MEMORY = 0x00000800;
inline constexpr uint32_t CAPS_VIDEO_MEMORY = 0x00004000;

struct SurfaceCaps {
    uint32_t caps;
};

struct PixelFormat {
    uint32_t rgb_bit_count;
    uint32_t red_mask;
    uint32_t green_mask;
    uint32_t blue_mask;
};

// Which fields of a SurfaceDesc are given.
inline constexpr uint32_t DESC_CAPS = 0x00000001;
inline constexpr uint32_t DESC_HEIGHT = 0x00000002;
inline constexpr uint32_t DESC_WIDTH = 0x00000004;
inline constexpr uint32_t DESC_BACK_BUFFER_COUNT = 0x00000020;

// A surface's description: filled by the caller for draw_create_surface, by the platform for
// surface_lock and surface_get_desc.
struct SurfaceDesc {
    uint32_t flags;  // DESC_ bits of the fields given
    int32_t width;
    int32_t height;
    int32_t pitch;  // bytes per row, while locked
    uint32_t back_buffer_count;
    void* bits;  // first pixel, while locked
    SurfaceCaps caps;
    PixelFormat pixel_format;
};

// The blit effects record: the colour of a colour fill.
struct BltFx {
    uint32_t fill_color;
};

struct ColorKey {
    uint32_t low;
    uint32_t high;
};

// A clip list: this header, then `count` Rects right after it in the same buffer.
inline constexpr uint32_t REGION_RECTANGLES = 1;
struct RegionHeader {
    uint32_t header_size;  // sizeof(RegionHeader), 32
    uint32_t type;         // REGION_RECTANGLES
    uint32_t count;
    uint32_t region_size;  // bytes of the rectangles, 16 x count
    Rect bound;            // the rectangles' bounding box
};

// Cooperative levels: with COOP_FULLSCREEN the device takes the whole screen, with COOP_NORMAL
// it shows the picture in the window; the others are accepted and kept.
inline constexpr uint32_t COOP_FULLSCREEN = 0x00000001;
inline constexpr uint32_t COOP_ALLOW_REBOOT = 0x00000002;
inline constexpr uint32_t COOP_NORMAL = 0x00000008;
inline constexpr uint32_t COOP_EXCLUSIVE = 0x00000010;
inline constexpr uint32_t COOP_ALLOW_MODEX = 0x00000040;

// Blit, lock and flip flags.
inline constexpr uint32_t BLT_COLOR_FILL = 0x00000400;
inline constexpr uint32_t BLT_KEY_SRC = 0x00008000;
inline constexpr uint32_t BLT_WAIT = 0x01000000;
inline constexpr uint32_t LOCK_WAIT = 0x00000001;
inline constexpr uint32_t FLIP_WAIT = 0x00000001;
inline constexpr uint32_t COLOR_KEY_SRC_BLT = 0x00000008;

// An RGB565 pixel widened to 8 bits per channel by bit replication, so that white stays white:
// 0x00RRGGBB. What a screen of 8 bits per channel shows for it.
inline uint32_t widen_rgb565(uint16_t pixel) {
    const uint32_t red = pixel >> 11, green = pixel >> 5 & 0x3F, blue = pixel & 0x1F;
    return (red << 3 | red >> 2) << 16 | (green << 2 | green >> 4) << 8 | (blue << 3 | blue >> 2);
}

// Creates the display device into `*device`.
DrawResult draw_create(DrawDevice** device);
// Frees the device with its clippers; gives the display mode back and closes the presentation
// (renderer) when it had them. Surfaces still alive stay valid as plain memory. Null is accepted.
void draw_release(DrawDevice* device);
// Binds the device to `window`, full screen (COOP_FULLSCREEN) or in the window (COOP_NORMAL).
DrawResult draw_set_cooperative_level(DrawDevice* device, Window* window, uint32_t flags);
// Sets the size of the pictures the device shows; only 16 bits per pixel is offered. Full
// screen, the window then covers the desktop. Fails with the reason in last_error
// (platform/error.h) when the window system refuses.
DrawResult draw_set_display_mode(DrawDevice* device, int width, int height, int bits_per_pixel);
// How the device shows its pictures, in one line for a curious user: the video and render
// drivers, full screen or windowed, the size it draws into and the scale.
std::string draw_describe(const DrawDevice* device);

struct DisplayMode {
    int width;
    int height;
    int bits_per_pixel;
};
// The screen's mode as the system tells any program, whoever set it: on Windows
// EnumDisplaySettings' current settings. False on the software platform, whose screen's mode
// is never changed.
bool current_display_mode(DisplayMode* mode);
// Creates a surface as `desc` says: with CAPS_PRIMARY_SURFACE | CAPS_FLIP | CAPS_COMPLEX and one
// back buffer the screen's flip chain (needs the display mode), else an offscreen surface of
// desc's width and height (both given and positive). Pixels are not cleared.
DrawResult draw_create_surface(DrawDevice* device, SurfaceDesc* desc, DrawSurface** surface);
// Creates an empty clipper (it clips everything away until it has a clip list).
DrawResult draw_create_clipper(DrawDevice* device, uint32_t flags, DrawClipper** clipper);

// Sets the clipper's list from a RegionHeader followed by its rectangles (copied).
DrawResult clipper_set_clip_list(DrawClipper* clipper, const RegionHeader* region, uint32_t flags);

// Frees a surface; a primary surface takes its back buffer with it. Null is accepted, and so is
// a back buffer (it goes with its primary).
void surface_release(DrawSurface* surface);
// The surface attached with `caps` (the primary's back buffer for CAPS_BACK_BUFFER).
DrawResult surface_get_attached(DrawSurface* surface, const SurfaceCaps* caps, DrawSurface** attached);
// With BLT_COLOR_FILL (fx required, source ignored) fills the destination rectangle with
// fx->fill_color. Otherwise copies the source rectangle of `source` to the destination rectangle,
// which must be the same size; with BLT_KEY_SRC source pixels equal to the source's colour key
// leave the destination as it is. A null rectangle is the whole surface. Without a clipper a
// destination rectangle that leaves the surface fails; with one it is cut to the clip list (and
// the surface). A source rectangle must lie within the source. Fails while either is locked.
DrawResult surface_blt(DrawSurface* destination, const Rect* destination_rect, DrawSurface* source,
                       const Rect* source_rect, uint32_t flags, const BltFx* fx);
// Shows the back buffer (`target` must be null) and makes the shown picture the new back buffer;
// with FLIP_WAIT waits for the display's refresh (SDL2). Fails while the back buffer is locked.
DrawResult surface_flip(DrawSurface* primary, DrawSurface* target, uint32_t flags);
// Locks the whole surface (`rect` must be null): fills desc's width, height, pitch, bits and
// pixel format. Fails when it is locked already.
DrawResult surface_lock(DrawSurface* surface, const Rect* rect, SurfaceDesc* desc, uint32_t flags);
// Ends the lock (`rect` must be null); fails when the surface is not locked.
DrawResult surface_unlock(DrawSurface* surface, const Rect* rect);
// The surface's pixel format.
DrawResult surface_get_pixel_format(DrawSurface* surface, PixelFormat* format);
// Sets the source colour key (COLOR_KEY_SRC_BLT; only key.low is used, as one colour).
DrawResult surface_set_color_key(DrawSurface* surface, uint32_t flags, const ColorKey* key);
// Fills desc's width, height, caps and pixel format.
DrawResult surface_get_desc(DrawSurface* surface, SurfaceDesc* desc);
// Gives a lost surface its memory back; ok on a surface that is not lost. The pixels are as they
// were (plain memory). A primary surface restores its back buffer too.
DrawResult surface_restore(DrawSurface* surface);
// Restores every surface the device created: its flip chain and its offscreen surfaces.
DrawResult draw_restore_all_surfaces(DrawDevice* device);
// For tests: takes the screen's memory away as another program taking the screen would. Every
// surface of the device is lost, until restored, as if the system had reported it so; on Windows
// the offscreen surfaces' memory is first overwritten, as a restore there does not bring the
// pixels back by itself. Fails without a display mode.
DrawResult draw_lose_surfaces(DrawDevice* device);
// Attaches the clipper to the surface (null detaches).
DrawResult surface_set_clipper(DrawSurface* surface, DrawClipper* clipper);
// A drawing context over the surface's pixels for stretch_copy (platform/gdi.h); fails while the
// surface is locked. Give it back with surface_release_dc.
DrawResult surface_get_dc(DrawSurface* surface, DeviceContext** context);
DrawResult surface_release_dc(DrawSurface* surface, DeviceContext* context);

}  // namespace platform
