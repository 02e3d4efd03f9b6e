// platform/gdi.h over GDI: bitmap resources loaded as DIB sections in their stored depth, memory
// contexts and StretchBlt. A palettised bitmap copied into an RGB565 surface's context keeps the
// top bits of each palette colour, as the software platform's conversion does.
#include "platform/gdi.h"
#include "platform/win32_internal.h"

namespace platform {

struct Bitmap {
    HBITMAP handle;
};

Bitmap* load_bitmap(Module* module, int id, int width, int height) {
    if (width < 0 || height < 0) return nullptr;
    HINSTANCE instance = module ? module->instance : program_module()->instance;
    // A DIB section keeps the resource's own depth and palette; LoadImage scales it when asked.
    HANDLE image = LoadImageA(instance, MAKEINTRESOURCEA(id), IMAGE_BITMAP, width, height, LR_CREATEDIBSECTION);
    if (!image) {
        win32::set_error("bitmap %d cannot be loaded: %s", id, win32::system_message(GetLastError()).c_str());
        return nullptr;
    }
    return new Bitmap{static_cast<HBITMAP>(image)};
}

bool get_bitmap_info(const Bitmap* bitmap, BitmapInfo* info) {
    if (!bitmap || !info) return false;
    BITMAP description{};
    if (!GetObjectA(bitmap->handle, sizeof description, &description)) return false;
    *info = {description.bmWidth, description.bmHeight, description.bmBitsPixel};
    return true;
}

void delete_bitmap(Bitmap* bitmap) {
    if (!bitmap) return;
    DeleteObject(bitmap->handle);
    delete bitmap;
}

DeviceContext* create_memory_context() {
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) {
        win32::set_error("no memory context: %s", win32::system_message(GetLastError()).c_str());
        return nullptr;
    }
    return new DeviceContext{dc, true, nullptr};
}

bool select_bitmap(DeviceContext* context, Bitmap* bitmap) {
    if (!context || !context->memory || !bitmap) return false;
    HGDIOBJ previous = SelectObject(context->dc, bitmap->handle);
    if (!previous || previous == HGDI_ERROR) return false;
    if (!context->previous_bitmap) context->previous_bitmap = previous;
    return true;
}

void delete_context(DeviceContext* context) {
    if (!context || !context->memory) return;
    // The context's first bitmap goes back in, so that the program's bitmap can be deleted.
    if (context->previous_bitmap) SelectObject(context->dc, context->previous_bitmap);
    DeleteDC(context->dc);
    delete context;
}

bool stretch_copy(DeviceContext* destination, int x, int y, int w, int h, DeviceContext* source, int src_x, int src_y,
                  int src_w, int src_h) {
    if (!destination || !source || w <= 0 || h <= 0 || src_w <= 0 || src_h <= 0) return false;
    // Each target pixel takes one source pixel, none blended, as the software platform's stretch.
    SetStretchBltMode(destination->dc, COLORONCOLOR);
    return StretchBlt(destination->dc, x, y, w, h, source->dc, src_x, src_y, src_w, src_h, SRCCOPY) != 0;
}

}  // namespace platform
