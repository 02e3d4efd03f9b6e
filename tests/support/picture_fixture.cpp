/*
 * Builds 8-bit BMP test pictures that all share one 256-entry palette, so that a palette index can
 * be matched against presented 565 pixels through test_colour. It also builds the scroll text and
 * the intro's resource table, and reads back the last presented headless frame. IntroRunTest puts
 * the globals back to their program-start values before each test and clears the present hook
 * after it.
 */
#include "tests/support/picture_fixture.h"

#include "app/app.h"
#include "intro/sequencer.h"
#include "platform/headless.h"

namespace {

std::vector<SDL_Color> test_palette() {
    std::vector<SDL_Color> palette(256);
    // Red comes from the index's low 5 bits and green from its high 3 bits, with blue 0x80; index
    // 33, for example, gives red 8, green 4. Because blue is 0x80, no entry from 1 up is black.
    for (int i = 1; i < 256; ++i)
        palette[i] = {static_cast<uint8_t>((i & 31) << 3), static_cast<uint8_t>((i >> 5) << 2), 0x80, 0xFF};
    // Index 0 is black; it is used for the font's gaps and margin and for the background's window.
    palette[0] = {0, 0, 0, 0xFF};
    return palette;
}

// The palette is built once; every picture maker and test_colour read this same table, so an index
// always maps to the same colour.
const std::vector<SDL_Color> palette = test_palette();

}  // namespace

// No bounds check is made: index must be in 0..255.
uint16_t test_colour(int index) { return rgb565(palette[index]); }

int glyph_index(int glyph) { return 1 + glyph; }

std::vector<unsigned char> make_test_font() {
    constexpr int width = 320, height = 200, cell = 18;
    std::vector<uint8_t> indices(width * height, 0);
    for (int glyph = 0; glyph < 96; ++glyph) {
        // Cells are 18 pixels wide with a stride of 19 after a 1-pixel margin; glyph 17 sits at
        // column 1 and row 1, starting at (20, 20). The last cell ends at x 304 and y 114, inside
        // the 320 × 200 picture.
        int left = 1 + (glyph % 16) * (cell + 1), top = 1 + (glyph / 16) * (cell + 1);
        for (int y = 0; y < cell; ++y)
            for (int x = 0; x < cell; ++x)
                indices[(top + y) * width + left + x] =
                    static_cast<uint8_t>(x == cell - 1 || y == cell - 1 ? CELL_EDGE_INDEX : glyph_index(glyph));
    }
    return make_bmp8(width, height, palette, indices);
}

// Indices run from 1 to 240 and repeat every 240 columns. They are never 0 and stay below
// CELL_EDGE_INDEX and BACKGROUND_INDEX.
int logo_column_index(int column) { return 1 + column % 240; }

std::vector<unsigned char> make_test_logo(int width) {
    std::vector<uint8_t> indices(width * LOGO_HEIGHT);
    for (int y = 0; y < LOGO_HEIGHT; ++y)
        for (int x = 0; x < width; ++x) indices[y * width + x] = static_cast<uint8_t>(logo_column_index(x));
    return make_bmp8(width, LOGO_HEIGHT, palette, indices);
}

std::vector<unsigned char> make_test_background() {
    std::vector<uint8_t> indices(640 * 480, BACKGROUND_INDEX);
    for (int y = 300; y < 420; ++y)
        for (int x = 100; x < 540; ++x) indices[y * 640 + x] = 0;
    return make_bmp8(640, 480, palette, indices);
}

std::string make_test_text(int length) {
    std::string text;
    // Codes cycle through 33..126, so character 94 is code 33 again.
    for (int i = 0; i < length; ++i) text += static_cast<char>(33 + i % 94);
    return text;
}

std::vector<uint16_t> presented_pixels() {
    const uint16_t* frame = platform::headless_presented_frame();
    // Nothing has been presented yet, so there is no frame to read.
    if (!frame) return {};
    return {frame, frame + platform::headless_presented_width() * platform::headless_presented_height()};
}

std::vector<TestResource> intro_resources(const std::string* text) {
    std::vector<TestResource> resources;
    resources.push_back({"BITMAP", 101, make_test_background()});
    resources.push_back({"BITMAP", 102, make_test_font()});
    for (const LogoFlight& flight : LOGO_FLIGHTS)
        resources.push_back({"BITMAP", flight.bitmap, make_test_logo(flight.width)});
    // The text is stored as its bytes, without a terminating zero.
    if (text) resources.push_back({"STRING", 1, {text->begin(), text->end()}});
    return resources;
}

void IntroRunTest::SetUp() {
    HeadlessTest::SetUp();
    // Earlier tests in the same process may have changed these globals, so they are reset to their
    // values at program start.
    g_options = {};
    g_window = nullptr;
    g_intro_state = INTRO_SCROLLER;
}

void IntroRunTest::TearDown() {
    // The hook is cleared so that one set by a test is not called after that test ends.
    platform::headless_on_present({});
    HeadlessTest::TearDown();
}
