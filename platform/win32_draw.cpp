// platform/draw.h over DirectDraw 7. Full screen the device takes the screen exclusively, sets
// the display mode and flips a primary surface with one back buffer; in a window (COOP_NORMAL)
// the desktop's mode stays, the back buffer is an RGB565 surface of our own and a flip stretches
// it into the window through a clipper, the picture's aspect kept.
//
// A lost surface comes back from Restore with whatever the driver left in it, while draw.h
// promises the pixels as they were: every offscreen surface keeps a copy of its pixels in system
// memory, taken after every write (unlock, fill, blit, drawing context), and put back on restore.
// The flip chain needs none: every frame redraws it in full.
//
// Under wine offscreen surfaces live in system memory and are never lost, so a test takes their
// memory itself (draw_lose_surfaces): it overwrites them and marks them taken, and a taken
// surface answers as DirectDraw answers for a lost one until it is restored.
#include <ddraw.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/draw.h"
#include "platform/win32_internal.h"

namespace platform {

// Owns nothing itself: the device keeps each wrapper in its clippers list, and draw_release
// releases the DirectDraw clipper inside; callers hold only the raw pointer handed out by
// draw_create_clipper.
struct DrawClipper {
    IDirectDrawClipper* clipper;
};

// One platform surface over a DirectDraw surface; the primary, its back buffer and offscreen
// surfaces share the type, and role decides which fields matter: back_buffer is set only on a
// primary, front only on that primary's back buffer, and kept is sized only for offscreen surfaces
// made through draw_create_surface.
struct DrawSurface {
    DrawDevice* device;  // null once the device is released
    IDirectDrawSurface7* surface;
    // The caps as the caller asked for them, not as DirectDraw placed the surface; surface_lock
    // and surface_get_desc report these, and a back buffer carries CAPS_BACK_BUFFER.
    uint32_t caps;
    DrawSurface* back_buffer;  // a primary's
    DrawSurface* front;        // a back buffer's primary
    int32_t width;
    int32_t height;
    // width x height pixels with no row padding; empty means nothing is kept, so writes copy
    // nothing and a restore puts nothing back (the primary and a window's back buffer).
    std::vector<uint16_t> kept;  // an offscreen surface's pixels as last written, rows packed
    bool taken;                  // lost to draw_lose_surfaces, whatever DirectDraw says
    // Non-null from surface_lock to surface_unlock; while set, a second lock and surface_get_dc
    // are refused, and unlock copies from these bits into kept using locked_pitch.
    uint8_t* locked_bits;        // while locked
    int32_t locked_pitch;
};

// draw_create makes it empty; draw_set_cooperative_level then fixes the window and whether it is
// full screen, draw_set_display_mode fixes the picture size, and only after that can
// draw_create_surface make the primary.
struct DrawDevice {
    IDirectDraw7* direct_draw;
    HWND window;
    bool full_screen;
    // Set once per device: a second draw_set_display_mode fails; width and height are the
    // picture's size both full screen and in a window.
    bool mode_set;
    int width;
    int height;
    DrawSurface* primary;
    IDirectDrawClipper* window_clipper;  // in a window: the primary's, cutting to the window
    // Every offscreen surface still alive, in creation order, so draw_restore_all_surfaces and
    // draw_lose_surfaces reach them; surface_release erases entries.
    std::vector<DrawSurface*> offscreen;
    std::vector<std::unique_ptr<DrawClipper>> clippers;
};

namespace {

// A readable reason for the codes listed; null for any other, in which case checked keeps the code
// in hex instead.
const char* direct_draw_error_name(HRESULT result) {
    switch (result) {
        case DDERR_SURFACELOST: return "the surface was lost";
        case DDERR_OUTOFVIDEOMEMORY: return "out of video memory";
        case DDERR_OUTOFMEMORY: return "out of memory";
        case DDERR_INVALIDMODE: return "the display mode is not offered";
        case DDERR_UNSUPPORTEDMODE: return "the display mode is not supported";
        case DDERR_NOEXCLUSIVEMODE: return "no exclusive access to the screen";
        case DDERR_EXCLUSIVEMODEALREADYSET: return "another program holds the screen";
        case DDERR_WRONGMODE: return "the display mode changed";
        case DDERR_INVALIDPARAMS: return "invalid parameters";
        case DDERR_INVALIDRECT: return "invalid rectangle";
        case DDERR_INVALIDPIXELFORMAT: return "invalid pixel format";
        case DDERR_SURFACEBUSY: return "the surface is busy";
        case DDERR_NOBLTHW: return "no blitter";
        case DDERR_UNSUPPORTED: return "not supported";
        case DDERR_GENERIC: return "generic failure";
        default: return nullptr;
    }
}

// DD_OK is ok and a lost surface surface_lost; any other failure keeps its reason.
DrawResult checked(HRESULT result, const char* what) {
    if (SUCCEEDED(result)) return DrawResult::ok;
    // A lost surface keeps no reason: the caller is expected to restore and retry, and whatever
    // error was kept before stays.
    if (result == DDERR_SURFACELOST) return DrawResult::surface_lost;
    const char* name = direct_draw_error_name(result);
    if (name)
        win32::set_error("DirectDraw cannot %s: %s", what, name);
    else
        win32::set_error("DirectDraw cannot %s: error 0x%08lX", what, static_cast<unsigned long>(result));
    return DrawResult::failed;
}

// 16 bits with red in the top five, green in the middle six and blue in the low five; every
// offscreen surface is made in this format whatever the display's mode.
DDPIXELFORMAT rgb565_format() {
    DDPIXELFORMAT format{};
    format.dwSize = sizeof format;
    format.dwFlags = DDPF_RGB;
    format.dwRGBBitCount = 16;
    format.dwRBitMask = 0xF800;
    format.dwGBitMask = 0x07E0;
    format.dwBBitMask = 0x001F;
    return format;
}

// A fresh wrapper is not taken, not locked, keeps no pixels and links to no other surface; callers
// size kept and link a flip chain afterwards.
DrawSurface* wrap(DrawDevice* device, IDirectDrawSurface7* surface, uint32_t caps, int32_t width, int32_t height) {
    return new DrawSurface{device, surface, caps, nullptr, nullptr, width, height, {}, false, nullptr, 0};
}

bool has_kept_pixels(const DrawSurface* surface) { return !surface->kept.empty(); }

// taken stands for the loss draw_lose_surfaces makes up, which DirectDraw itself does not know
// about.
bool lost(const DrawSurface* surface) { return surface->taken || surface->surface->IsLost() == DDERR_SURFACELOST; }

// Fills the surface's memory, behind the kept pixels' back, with a pattern that no picture of
// ours has and whose every pixel shows through the colour key.
DrawResult overwrite_with_garbage(DrawSurface* surface) {
    // Locks the whole surface but writes only width pixels of each row, leaving any pitch padding
    // alone.
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    DrawResult locked =
        checked(surface->surface->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr), "lock a surface");
    if (locked != DrawResult::ok) return locked;
    for (int32_t y = 0; y < surface->height; ++y) {
        auto* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(desc.lpSurface) + size_t(y) * desc.lPitch);
        // The OR sets the lowest bit of each of the red (bit 11), green (bit 5) and blue (bit 0)
        // fields, so no pixel of the pattern is 0.
        for (int32_t x = 0; x < surface->width; ++x) row[x] = uint16_t(x * 0x9E37 + y * 0x79B9) | 0x0821;
    }
    surface->surface->Unlock(nullptr);
    return DrawResult::ok;
}

// Copies `rect` (inside the surface) between the kept pixels and the surface's memory: from
// the surface (after a write) or to it (after a restore).
enum class Direction { keep, put_back };
// Locks the whole surface but copies only the rows and columns of rect, which must already lie
// inside the surface; e.g. rect {2, 1, 6, 3} copies 4 pixels (8 bytes) from each of rows 1 and 2,
// kept starting at index y * width + 2.
DrawResult transfer(DrawSurface* surface, const Rect& rect, Direction direction) {
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    // Keeping only reads the surface and putting back only writes it, so each lock says so.
    const DWORD flags = DDLOCK_WAIT | (direction == Direction::keep ? DDLOCK_READONLY : DDLOCK_WRITEONLY);
    DrawResult locked = checked(surface->surface->Lock(nullptr, &desc, flags, nullptr), "lock a surface");
    if (locked != DrawResult::ok) return locked;
    // Two bytes for each RGB565 pixel.
    const size_t row_bytes = size_t(rect.right - rect.left) * 2;
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        uint8_t* memory = static_cast<uint8_t*>(desc.lpSurface) + size_t(y) * desc.lPitch + size_t(rect.left) * 2;
        // kept rows are packed at width pixels while surface rows are lPitch bytes apart, which
        // may be wider, so each row is addressed on its own.
        uint16_t* kept = &surface->kept[size_t(y) * surface->width + rect.left];
        if (direction == Direction::keep)
            std::memcpy(kept, memory, row_bytes);
        else
            std::memcpy(memory, kept, row_bytes);
    }
    surface->surface->Unlock(nullptr);
    return DrawResult::ok;
}

Rect whole(const DrawSurface* surface) { return {0, 0, surface->width, surface->height}; }

// Clips the written rectangle to the surface before copying it into kept; e.g. {-10, 5, 30, 20} on
// a 16x16 surface becomes {0, 5, 16, 16}, and one wholly outside clips to nothing and copies
// nothing. Null means the whole surface.
void keep_written(DrawSurface* surface, const Rect* rect) {
    if (!has_kept_pixels(surface)) return;
    Rect written = rect ? *rect : whole(surface);
    written.left = std::max(written.left, 0);
    written.top = std::max(written.top, 0);
    written.right = std::min(written.right, surface->width);
    written.bottom = std::min(written.bottom, surface->height);
    if (written.left < written.right && written.top < written.bottom) transfer(surface, written, Direction::keep);
}

// Used after a successful Restore; surfaces without kept pixels need nothing put back.
DrawResult put_back_kept(DrawSurface* surface) {
    return has_kept_pixels(surface) ? transfer(surface, whole(surface), Direction::put_back) : DrawResult::ok;
}

// caps go to DirectDraw as its own bits, with DDSCAPS_OFFSCREENPLAIN added; on success *surface
// holds a new wrapper that the caller must list or link.
DrawResult create_offscreen(DrawDevice* device, uint32_t caps, int32_t width, int32_t height, DrawSurface** surface) {
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = DWORD(width);
    desc.dwHeight = DWORD(height);
    desc.ddsCaps.dwCaps = caps | DDSCAPS_OFFSCREENPLAIN;
    desc.ddpfPixelFormat = rgb565_format();
    IDirectDrawSurface7* created = nullptr;
    HRESULT result = device->direct_draw->CreateSurface(&desc, &created, nullptr);
    // Video memory is a wish: a display without room for the surface holds it in system memory.
    if (FAILED(result) && (caps & DDSCAPS_VIDEOMEMORY)) {
        // The retry swaps video memory for system memory and keeps the other caps.
        desc.ddsCaps.dwCaps = (caps & ~DDSCAPS_VIDEOMEMORY) | DDSCAPS_SYSTEMMEMORY | DDSCAPS_OFFSCREENPLAIN;
        result = device->direct_draw->CreateSurface(&desc, &created, nullptr);
    }
    // Only the last try's failure is checked, so its reason is the one kept.
    DrawResult made = checked(result, "create a surface");
    if (made != DrawResult::ok) return made;
    *surface = wrap(device, created, caps, width, height);
    return DrawResult::ok;
}

// Where a window's picture goes on the screen: the largest rectangle of the device's aspect
// inside its client area, centred.
RECT picture_place(const DrawDevice* device) {
    // Example: a 320x240 picture in a 1000x600 client area first tries 1000x750, which is too
    // tall, so it becomes 600 high and 600 * 320 / 240 = 800 wide, placed 100 pixels in from the
    // left and at the top. A zero-sized client area gives an empty rectangle, which surface_flip
    // skips.
    RECT client{};
    GetClientRect(device->window, &client);
    POINT origin{0, 0};
    ClientToScreen(device->window, &origin);
    // 64-bit so the products of client size and picture size cannot overflow.
    const int64_t client_width = client.right, client_height = client.bottom;
    int64_t width = client_width, height = client_width * device->height / device->width;
    if (height > client_height) {
        height = client_height;
        width = client_height * device->width / device->height;
    }
    const LONG left = origin.x + LONG((client_width - width) / 2), top = origin.y + LONG((client_height - height) / 2);
    return {left, top, left + LONG(width), top + LONG(height)};
}

}  // namespace

// A null out-pointer fails without keeping a reason; the new device has no window, mode, primary
// or clippers.
DrawResult draw_create(DrawDevice** device) {
    if (!device) return DrawResult::failed;
    IDirectDraw7* direct_draw = nullptr;
    DrawResult made = checked(
        DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&direct_draw), IID_IDirectDraw7, nullptr), "start");
    if (made != DrawResult::ok) return made;
    *device = new DrawDevice{direct_draw, nullptr, false, false, 0, 0, nullptr, nullptr, {}, {}};
    return DrawResult::ok;
}

// Surfaces may outlive the device: their device pointers are cleared so a later surface_release
// leaves the freed lists alone and surface_flip refuses. Clippers are released, the mode restored
// only if this device set it full screen, and the window handed back at the normal level before
// DirectDraw itself goes.
void draw_release(DrawDevice* device) {
    if (!device) return;
    for (DrawSurface* surface : device->offscreen) surface->device = nullptr;
    if (device->primary) {
        device->primary->device = nullptr;
        if (device->primary->back_buffer) device->primary->back_buffer->device = nullptr;
    }
    // The wrappers themselves go with the clippers vector when the device is deleted.
    for (const std::unique_ptr<DrawClipper>& clipper : device->clippers) clipper->clipper->Release();
    if (device->window_clipper) device->window_clipper->Release();
    if (device->mode_set && device->full_screen) device->direct_draw->RestoreDisplayMode();
    if (device->window) device->direct_draw->SetCooperativeLevel(device->window, DDSCL_NORMAL);
    device->direct_draw->Release();
    delete device;
}

// The window must be alive; the flags go to DirectDraw unchanged, and any set without COOP_NORMAL
// counts as full screen for every later call.
DrawResult draw_set_cooperative_level(DrawDevice* device, Window* window, uint32_t flags) {
    if (!device || !window || !window->alive) return DrawResult::failed;
    // The platform's cooperative levels are DirectDraw's own bits.
    DrawResult set = checked(device->direct_draw->SetCooperativeLevel(window->handle, flags), "take the screen");
    if (set != DrawResult::ok) return set;
    device->window = window->handle;
    device->full_screen = !(flags & COOP_NORMAL);
    return DrawResult::ok;
}

// The bit depth is checked first so that its reason is kept even when the device is missing. In a
// window no mode is changed: only the picture's size is recorded.
DrawResult draw_set_display_mode(DrawDevice* device, int width, int height, int bits_per_pixel) {
    if (bits_per_pixel != 16) {
        win32::set_error("%d bits per pixel asked for; only 16 are offered", bits_per_pixel);
        return DrawResult::failed;
    }
    if (!device || !device->window || device->mode_set || width <= 0 || height <= 0) return DrawResult::failed;
    if (device->full_screen) {
        DrawResult set =
            checked(device->direct_draw->SetDisplayMode(DWORD(width), DWORD(height), 16, 0, 0), "set the display mode");
        if (set != DrawResult::ok) return set;
    }
    device->mode_set = true;
    device->width = width;
    device->height = height;
    return DrawResult::ok;
}

// snprintf cuts the line at 511 characters should the adapter's description be long.
std::string draw_describe(const DrawDevice* device) {
    if (!device) return "no display device";
    DDDEVICEIDENTIFIER2 identifier{};
    device->direct_draw->GetDeviceIdentifier(&identifier, 0);
    char line[512];
    std::snprintf(line, sizeof line, "DirectDraw 7 on %s, %s, pictures of %dx%d", identifier.szDescription,
                  device->full_screen ? "full screen at 16 bits per pixel" : "in a window", device->width,
                  device->height);
    return line;
}

// Reads the desktop's current mode from the system, not from any device; false, with *mode
// untouched, when mode is null or the query fails.
bool current_display_mode(DisplayMode* mode) {
    DEVMODEA settings{};
    settings.dmSize = sizeof settings;
    if (!mode || !EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &settings)) return false;
    *mode = {int(settings.dmPelsWidth), int(settings.dmPelsHeight), int(settings.dmBitsPerPel)};
    return true;
}

// Without CAPS_PRIMARY_SURFACE it makes an offscreen surface, which needs both a width and a
// height above 0; with it, the one primary, only after the mode is set, with at most one back
// buffer.
DrawResult draw_create_surface(DrawDevice* device, SurfaceDesc* desc, DrawSurface** surface) {
    if (!device || !desc || !surface) return DrawResult::failed;
    const uint32_t caps = desc->flags & DESC_CAPS ? desc->caps.caps : 0;
    if (!(caps & CAPS_PRIMARY_SURFACE)) {
        const bool sized = (desc->flags & (DESC_WIDTH | DESC_HEIGHT)) == (DESC_WIDTH | DESC_HEIGHT);
        if (!sized || desc->width <= 0 || desc->height <= 0) return DrawResult::failed;
        DrawSurface* offscreen = nullptr;
        DrawResult made = create_offscreen(device, caps, desc->width, desc->height, &offscreen);
        if (made != DrawResult::ok) return made;
        // kept starts all zero, and that is what a restore puts back until the surface is first
        // written.
        offscreen->kept.resize(size_t(desc->width) * size_t(desc->height));
        device->offscreen.push_back(offscreen);
        *surface = offscreen;
        return DrawResult::ok;
    }
    const uint32_t back_buffers = desc->flags & DESC_BACK_BUFFER_COUNT ? desc->back_buffer_count : 0;
    // The primary takes the device's size; any width or height in desc is not used.
    if (!device->mode_set || device->primary || back_buffers > 1) return DrawResult::failed;
    DDSURFACEDESC2 system_desc{};
    system_desc.dwSize = sizeof system_desc;
    system_desc.dwFlags = DDSD_CAPS;
    system_desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    // Only full screen with a back buffer asks DirectDraw for a flip chain, under the caller's
    // caps; otherwise the primary is the plain screen surface.
    if (device->full_screen && back_buffers == 1) {
        system_desc.dwFlags |= DDSD_BACKBUFFERCOUNT;
        system_desc.dwBackBufferCount = 1;
        system_desc.ddsCaps.dwCaps = caps;
    }
    IDirectDrawSurface7* created = nullptr;
    DrawResult made =
        checked(device->direct_draw->CreateSurface(&system_desc, &created, nullptr), "create the primary surface");
    if (made != DrawResult::ok) return made;
    DrawSurface* primary = wrap(device, created, caps, device->width, device->height);
    if (back_buffers == 1) {
        IDirectDrawSurface7* back = nullptr;
        DrawResult attached = DrawResult::ok;
        if (device->full_screen) {
            DDSCAPS2 back_caps{};
            back_caps.dwCaps = DDSCAPS_BACKBUFFER;
            // GetAttachedSurface adds a reference, which surface_release gives back.
            attached = checked(created->GetAttachedSurface(&back_caps, &back), "find the back buffer");
            if (attached == DrawResult::ok)
                primary->back_buffer = wrap(device, back, CAPS_BACK_BUFFER, device->width, device->height);
        } else {
            // A window cannot flip: the back buffer is ours, and a flip copies it to the window.
            attached =
                create_offscreen(device, DDSCAPS_SYSTEMMEMORY, device->width, device->height, &primary->back_buffer);
            // Marked as a back buffer for surface_get_desc; it keeps no pixels and is not listed
            // in offscreen, so draw_restore_all_surfaces reaches it only through its primary.
            if (attached == DrawResult::ok) primary->back_buffer->caps = CAPS_BACK_BUFFER;
            if (attached == DrawResult::ok)
                attached = checked(device->direct_draw->CreateClipper(0, &device->window_clipper, nullptr),
                                   "make the window's clipper");
            if (attached == DrawResult::ok)
                attached = checked(device->window_clipper->SetHWnd(0, device->window), "clip to the window");
            if (attached == DrawResult::ok)
                attached = checked(created->SetClipper(device->window_clipper), "clip to the window");
        }
        // front is not linked yet, so surface_release frees the primary and any back buffer made
        // so far.
        if (attached != DrawResult::ok) {
            surface_release(primary);
            return attached;
        }
        // With front set, surface_release refuses the back buffer: it goes only with its primary.
        primary->back_buffer->front = primary;
    }
    device->primary = primary;
    *surface = primary;
    return DrawResult::ok;
}

// flags go to DirectDraw unchanged; the device keeps the wrapper until draw_release.
DrawResult draw_create_clipper(DrawDevice* device, uint32_t flags, DrawClipper** clipper) {
    if (!device || !clipper) return DrawResult::failed;
    IDirectDrawClipper* created = nullptr;
    DrawResult made = checked(device->direct_draw->CreateClipper(flags, &created, nullptr), "make a clipper");
    if (made != DrawResult::ok) return made;
    device->clippers.push_back(std::make_unique<DrawClipper>(DrawClipper{created}));
    *clipper = device->clippers.back().get();
    return DrawResult::ok;
}

// Only rectangle lists are taken; the header and its rectangles are handed to DirectDraw in place,
// without copying.
DrawResult clipper_set_clip_list(DrawClipper* clipper, const RegionHeader* region, uint32_t flags) {
    if (!clipper || !region || region->type != REGION_RECTANGLES) return DrawResult::failed;
    // A RegionHeader and its rectangles are laid out as the system's RGNDATA.
    static_assert(sizeof(RegionHeader) == sizeof(RGNDATAHEADER) && sizeof(Rect) == sizeof(RECT));
    auto* data = reinterpret_cast<RGNDATA*>(const_cast<RegionHeader*>(region));
    return checked(clipper->clipper->SetClipList(data, flags), "set a clip list");
}

// A back buffer returns at once; a surface whose device was released only frees itself and any
// back buffer.
void surface_release(DrawSurface* surface) {
    if (!surface || surface->front) return;
    if (DrawDevice* device = surface->device) {
        if (device->primary == surface) device->primary = nullptr;
        std::erase(device->offscreen, surface);
    }
    if (surface->back_buffer) {
        // The reference that GetAttachedSurface gave, or a window's own back buffer.
        surface->back_buffer->surface->Release();
        delete surface->back_buffer;
    }
    surface->surface->Release();
    delete surface;
}

// Only a primary with a back buffer, asked for CAPS_BACK_BUFFER, answers; it hands back the same
// wrapper each time, still owned by the primary.
DrawResult surface_get_attached(DrawSurface* surface, const SurfaceCaps* caps, DrawSurface** attached) {
    if (!surface || !caps || !attached || !(caps->caps & CAPS_BACK_BUFFER) || !surface->back_buffer)
        return DrawResult::failed;
    *attached = surface->back_buffer;
    return DrawResult::ok;
}

// A fill needs fx for its colour and takes no source; any other blit needs a source. A taken
// surface on either side answers lost before DirectDraw is asked.
DrawResult surface_blt(DrawSurface* destination, const Rect* destination_rect, DrawSurface* source,
                       const Rect* source_rect, uint32_t flags, const BltFx* fx) {
    const bool fill = flags & BLT_COLOR_FILL;
    if (!destination || (fill ? !fx : !source)) return DrawResult::failed;
    if (destination->taken || (!fill && source->taken)) return DrawResult::surface_lost;
    DDBLTFX system_fx{};
    system_fx.dwSize = sizeof system_fx;
    if (fill) system_fx.dwFillColor = fx->fill_color;
    // Blt, not BltFast: only Blt cuts to the clipper, and the logos fly out of the screen.
    static_assert(sizeof(Rect) == sizeof(RECT));
    auto* to = reinterpret_cast<RECT*>(const_cast<Rect*>(destination_rect));
    auto* from = reinterpret_cast<RECT*>(const_cast<Rect*>(source_rect));
    DrawResult blitted = checked(destination->surface->Blt(to, fill ? nullptr : source->surface, fill ? nullptr : from,
                                                           flags, fill ? &system_fx : nullptr),
                                 fill ? "fill a surface" : "copy between surfaces");
    // Only the destination's kept copy changes, over the destination rectangle clipped to it, or
    // all of it when the rectangle is null.
    if (blitted == DrawResult::ok) keep_written(destination, destination_rect);
    return blitted;
}

// Only a live device's primary with a back buffer, with target null. Full screen it flips the
// chain; in a window it stretches the back buffer into picture_place's rectangle through the
// window's clipper.
DrawResult surface_flip(DrawSurface* primary, DrawSurface* target, uint32_t flags) {
    if (!primary || target || !primary->back_buffer || !primary->device) return DrawResult::failed;
    DrawDevice* device = primary->device;
    if (primary->taken) return DrawResult::surface_lost;
    if (device->full_screen) return checked(primary->surface->Flip(nullptr, flags), "flip");
    RECT place = picture_place(device);
    if (place.right <= place.left || place.bottom <= place.top) return DrawResult::ok;  // minimised
    return checked(primary->surface->Blt(&place, primary->back_buffer->surface, nullptr, DDBLT_WAIT, nullptr),
                   "show the picture in the window");
}

// Locks the whole surface only (rect must be null); flags go to DirectDraw unchanged, and desc is
// filled from what DirectDraw reports, with the wrapper's caps.
DrawResult surface_lock(DrawSurface* surface, const Rect* rect, SurfaceDesc* desc, uint32_t flags) {
    if (!surface || rect || !desc || surface->locked_bits) return DrawResult::failed;
    if (surface->taken) return DrawResult::surface_lost;
    DDSURFACEDESC2 system_desc{};
    system_desc.dwSize = sizeof system_desc;
    DrawResult locked = checked(surface->surface->Lock(nullptr, &system_desc, flags, nullptr), "lock a surface");
    if (locked != DrawResult::ok) return locked;
    surface->locked_bits = static_cast<uint8_t*>(system_desc.lpSurface);
    surface->locked_pitch = system_desc.lPitch;
    desc->flags = DESC_WIDTH | DESC_HEIGHT | DESC_CAPS;
    desc->width = int32_t(system_desc.dwWidth);
    desc->height = int32_t(system_desc.dwHeight);
    desc->pitch = system_desc.lPitch;
    desc->bits = system_desc.lpSurface;
    desc->caps.caps = surface->caps;
    desc->pixel_format = {system_desc.ddpfPixelFormat.dwRGBBitCount, system_desc.ddpfPixelFormat.dwRBitMask,
                          system_desc.ddpfPixelFormat.dwGBitMask, system_desc.ddpfPixelFormat.dwBBitMask};
    return DrawResult::ok;
}

DrawResult surface_unlock(DrawSurface* surface, const Rect* rect) {
    if (!surface || rect || !surface->locked_bits) return DrawResult::failed;
    // The whole surface is copied into kept whether or not it was written, so any write made
    // through the lock survives a loss.
    if (has_kept_pixels(surface))
        for (int32_t y = 0; y < surface->height; ++y)
            std::memcpy(&surface->kept[size_t(y) * surface->width],
                        surface->locked_bits + size_t(y) * surface->locked_pitch, size_t(surface->width) * 2);
    // Cleared before Unlock, so a failing unlock still leaves the surface unlockable no more.
    surface->locked_bits = nullptr;
    return checked(surface->surface->Unlock(nullptr), "unlock a surface");
}

DrawResult surface_get_pixel_format(DrawSurface* surface, PixelFormat* format) {
    if (!surface || !format) return DrawResult::failed;
    DDPIXELFORMAT system_format{};
    system_format.dwSize = sizeof system_format;
    DrawResult read = checked(surface->surface->GetPixelFormat(&system_format), "read a pixel format");
    if (read == DrawResult::ok)
        *format = {system_format.dwRGBBitCount, system_format.dwRBitMask, system_format.dwGBitMask,
                   system_format.dwBBitMask};
    return read;
}

// flags go to SetColorKey unchanged.
DrawResult surface_set_color_key(DrawSurface* surface, uint32_t flags, const ColorKey* key) {
    if (!surface || !key) return DrawResult::failed;
    DDCOLORKEY system_key{key->low, key->low};
    return checked(surface->surface->SetColorKey(flags, &system_key), "set a colour key");
}

// Size and caps come from the wrapper and the pixel format from DirectDraw, so a failing format
// read fails the whole call; pitch and bits are not filled in.
DrawResult surface_get_desc(DrawSurface* surface, SurfaceDesc* desc) {
    if (!surface || !desc) return DrawResult::failed;
    PixelFormat format{};
    DrawResult read = surface_get_pixel_format(surface, &format);
    if (read != DrawResult::ok) return read;
    desc->flags = DESC_WIDTH | DESC_HEIGHT | DESC_CAPS;
    desc->width = surface->width;
    desc->height = surface->height;
    desc->caps.caps = surface->caps;
    desc->pixel_format = format;
    return DrawResult::ok;
}

// A surface not lost is left as it is. One still lost after a failing Restore answers lost, so the
// caller tries again later; on success the taken mark is cleared and the kept pixels are put back.
DrawResult surface_restore(DrawSurface* surface) {
    if (!surface) return DrawResult::failed;
    if (!lost(surface)) return DrawResult::ok;
    DrawResult restored = checked(surface->surface->Restore(), "restore a surface");
    // Until the screen is back the mode is the desktop's: still lost.
    if (restored == DrawResult::failed && surface->surface->IsLost() == DDERR_SURFACELOST)
        restored = DrawResult::surface_lost;
    if (restored != DrawResult::ok) return restored;
    // Cleared only once Restore has succeeded, so a failed try leaves a taken surface answering
    // lost.
    surface->taken = false;
    // A flip chain comes back with its primary; a window's back buffer is a surface of its own.
    if (surface->back_buffer && surface->back_buffer->surface->IsLost() != DD_OK)
        surface->back_buffer->surface->Restore();
    return put_back_kept(surface);
}

// The primary first, then offscreen surfaces in creation order; the first one not ok stops the
// walk and leaves the rest lost for the next call.
DrawResult draw_restore_all_surfaces(DrawDevice* device) {
    if (!device) return DrawResult::failed;
    if (device->primary) {
        DrawResult restored = surface_restore(device->primary);
        if (restored != DrawResult::ok) return restored;
    }
    for (DrawSurface* surface : device->offscreen) {
        DrawResult restored = surface_restore(surface);
        if (restored != DrawResult::ok) return restored;
    }
    return DrawResult::ok;
}

// Every offscreen surface is overwritten and marked taken before the primary; the first failure
// stops there, with the earlier surfaces already taken.
DrawResult draw_lose_surfaces(DrawDevice* device) {
    if (!device || !device->mode_set || !device->primary) return DrawResult::failed;
    for (DrawSurface* surface : device->offscreen) {
        DrawResult overwritten = overwrite_with_garbage(surface);
        if (overwritten != DrawResult::ok) return overwritten;
        surface->taken = true;
    }
    // Setting the mode again makes DirectDraw lose the flip chain itself; a window's primary, or
    // a system that lets the same mode pass, loses it only to us.
    if (device->full_screen) {
        DrawResult set =
            checked(device->direct_draw->SetDisplayMode(DWORD(device->width), DWORD(device->height), 16, 0, 0),
                    "set the display mode again");
        if (set != DrawResult::ok) return set;
    }
    // A primary DirectDraw already lost is left unmarked, so its restore goes through Restore
    // alone.
    if (!lost(device->primary)) device->primary->taken = true;
    return DrawResult::ok;
}

// A null clipper detaches whatever clipper the surface had.
DrawResult surface_set_clipper(DrawSurface* surface, DrawClipper* clipper) {
    if (!surface) return DrawResult::failed;
    return checked(surface->surface->SetClipper(clipper ? clipper->clipper : nullptr), "attach a clipper");
}

// Refused while locked; the new context, with memory false, is freed by surface_release_dc.
DrawResult surface_get_dc(DrawSurface* surface, DeviceContext** context) {
    if (!surface || !context || surface->locked_bits) return DrawResult::failed;
    if (surface->taken) return DrawResult::surface_lost;
    HDC dc = nullptr;
    DrawResult got = checked(surface->surface->GetDC(&dc), "give a drawing context");
    if (got == DrawResult::ok) *context = new DeviceContext{dc, false, nullptr};
    return got;
}

DrawResult surface_release_dc(DrawSurface* surface, DeviceContext* context) {
    // Contexts from surface_get_dc have memory false; any other is refused.
    if (!surface || !context || context->memory) return DrawResult::failed;
    DrawResult released = checked(surface->surface->ReleaseDC(context->dc), "take back a drawing context");
    // The context is freed even when ReleaseDC fails.
    delete context;
    // GDI drawing may have touched any pixel, so the whole surface is kept.
    if (released == DrawResult::ok) keep_written(surface, nullptr);
    return released;
}

}  // namespace platform
