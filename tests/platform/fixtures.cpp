/*
 * Implements the helpers and fixtures declared in fixtures.h. make_bmp8 writes an 8-bit BMP
 * through SDL into memory, and rgb565 and read_pixels give the expected and actual 16-bit pixels.
 * HeadlessTest resets the headless backend around each test and owns the in-memory resource table.
 * DisplayTest adds a window and a Display, set up after HeadlessTest::SetUp and released before
 * HeadlessTest::TearDown.
 */
#include "tests/platform/fixtures.h"

#include <cstring>

#include "platform/backend.h"
#include "platform/headless.h"
#include "platform/resources.h"
#include "platform/window.h"

std::vector<unsigned char> make_bmp8(int w, int h, const std::vector<SDL_Color>& palette,
                                     const std::vector<uint8_t>& indices) {
    SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormat(0, w, h, 8, SDL_PIXELFORMAT_INDEX8);
    SDL_SetPaletteColors(picture->format->palette, palette.data(), 0, static_cast<int>(palette.size()));
    // Rows are copied one at a time because the surface's pitch can be wider than w.
    for (int y = 0; y < h; ++y)
        std::memcpy(static_cast<uint8_t*>(picture->pixels) + y * picture->pitch, &indices[y * w], w);
    // The buffer is sized before writing: 2048 bytes for headers and palette, plus each row padded
    // by up to 3 bytes. It is then trimmed to the bytes actually written.
    std::vector<unsigned char> file(2048 + static_cast<size_t>(w + 4) * h);
    SDL_RWops* out = SDL_RWFromMem(file.data(), static_cast<int>(file.size()));
    SDL_SaveBMP_RW(picture, out, 0);
    file.resize(static_cast<size_t>(SDL_RWtell(out)));
    SDL_RWclose(out);
    SDL_FreeSurface(picture);
    return file;
}

uint16_t rgb565(SDL_Color colour) {
    // For example, {0x12, 0x34, 0x56} gives 2 << 11 | 13 << 5 | 10 = 0x11AA.
    return static_cast<uint16_t>((colour.r >> 3) << 11 | (colour.g >> 2) << 5 | colour.b >> 3);
}

std::vector<uint16_t> read_pixels(Surface& surface) {
    uint8_t* bits = surface.lock();
    if (!bits) return {};
    std::vector<uint16_t> pixels(static_cast<size_t>(surface.width) * surface.height);
    // Only width * 2 bytes of each row are copied, leaving out any pitch padding. Pixels are taken
    // to be 16 bits.
    for (int y = 0; y < surface.height; ++y)
        std::memcpy(&pixels[static_cast<size_t>(y) * surface.width], bits + y * surface.pitch,
                    static_cast<size_t>(surface.width) * 2);
    surface.unlock();
    return pixels;
}

void HeadlessTest::SetUp() {
    platform::use_backend(platform::Backend::headless);
    platform::headless_reset();
}

void HeadlessTest::TearDown() {
    // The table points into this fixture's entries, so it is cleared before they are destroyed
    // along with the fixture.
    platform::set_resource_table(nullptr, 0);
    platform::headless_reset();
}

void HeadlessTest::add_resource(const char* type, int id, std::vector<unsigned char> data) {
    entries_.push_back({type, id, std::move(data)});
    // Rebuilt after every addition, as the table points into the entries.
    table_.clear();
    for (const Entry& entry : entries_)
        table_.push_back({entry.type, nullptr, entry.id, entry.data.data(), entry.data.size()});
    platform::set_resource_table(table_.data(), table_.size());
}

void DisplayTest::SetUp() {
    HeadlessTest::SetUp();
    ASSERT_TRUE(platform::register_class({0, platform::default_window_proc, nullptr, "TEST"}));
    window = platform::create_window("TEST", "", platform::STYLE_POPUP | platform::STYLE_VISIBLE, 0, 0, 640, 480);
    ASSERT_EQ(display.init(window, 640, 480, 16), 1);
    platform::Rect screen{0, 0, 640, 480};
    ASSERT_EQ(display.set_clip_rects(1, &screen), 1);
}

void DisplayTest::TearDown() {
    display.release();
    HeadlessTest::TearDown();
}
