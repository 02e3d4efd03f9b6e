/*
 * Draws one text line that scrolls left while its characters ride a sine wave that stays fixed on
 * the screen. load_font builds the glyph position tables, and load_text must come after it,
 * because the text's pixel length uses cell_width; set_wave sets the wave and the speed. Each draw
 * blits the characters in view and then moves the text left. Once the text's last pixel has passed
 * column 0, draw sets finished, and it stays set until restart puts the text back at the right
 * edge.
 */
#include "intro/sine_scroller.h"

#include <cstring>
#include <new>

#include "intro/settings.h"
#include "platform/resources.h"
#include "portable_math/portable_math.h"
#include "resources/resource_ids.h"

namespace {

// Taken as a 32-bit float on purpose: slightly short of pi, it keeps the crest below row 394.
constexpr float WAVE_PI = 3.1415926f;

}  // namespace

int scroller_wave_y(int x, int screen_width, float frequency, int base, float amplitude) {
    // Single precision would put the crest at x = 80 on row 394 instead of 393.
    double angle =
        static_cast<double>(x) / screen_width * static_cast<double>(WAVE_PI) * 2 * static_cast<double>(frequency);
    // For x = 160 and frequency 2 the angle is just under pi, so the sine is close to 0 and the
    // truncated row is base itself.
    return static_cast<int>(base + static_cast<double>(amplitude) * portable::sin(angle));
}

SineScroller::SineScroller()
    : scroll_x(0.0f),
      text{},
      text_length(0),
      text_pixels(0),
      cell_width(0),
      cell_height(0),
      glyph_x(nullptr),
      glyph_y(nullptr),
      glyph_count(0),
      wave_frequency(2.0f),
      wave_base(240),
      wave_amplitude(44.0f),
      scroll_speed(0),
      finished(0) {}

SineScroller::~SineScroller() {
    delete[] glyph_x;
    delete[] glyph_y;
    font.release();
}

int SineScroller::load_font(platform::DrawDevice* direct_draw, int bitmap, int cell_width, int cell_height, int columns,
                            int rows) {
    this->cell_width = cell_width;
    this->cell_height = cell_height;
    font.create_from_bitmap(direct_draw, bitmap, platform::CAPS_VIDEO_MEMORY);
    delete[] glyph_x;
    delete[] glyph_y;
    // If columns or rows is not positive, the tables are empty. If either allocation fails,
    // glyph_count is 0 and no glyph is drawn.
    int count = columns > 0 && rows > 0 ? columns * rows : 0;
    glyph_x = new (std::nothrow) int[count];
    glyph_y = new (std::nothrow) int[count];
    glyph_count = glyph_x && glyph_y ? count : 0;
    for (int r = 0; r < rows && glyph_count; ++r) {
        for (int k = 0; k < columns; ++k) {
            // Cells have a 1-pixel border and 1-pixel gaps; with cell_width 32, column 2 starts at
            // 1 + 2 * 33 = 67.
            glyph_x[r * columns + k] = 1 + k * (cell_width + 1);
            glyph_y[r * columns + k] = 1 + r * (cell_height + 1);
        }
    }
    scroll_x = static_cast<float>(SCREEN_WIDTH);
    return 1;
}

int SineScroller::load_text(platform::Module* instance) {
    platform::load_string(instance, STRING_SCROLL_TEXT, text, TEXT_CAPACITY);
    text_length = static_cast<int>(std::strlen(text));
    // For example, 100 characters of 32 pixels give 3199, so the text is finished once scroll_x
    // reaches -3199.
    text_pixels = text_length * cell_width - 1;
    return 1;
}

int SineScroller::set_wave(float frequency, int base, float amplitude, int speed) {
    wave_frequency = frequency;
    wave_base = base;
    wave_amplitude = amplitude;
    scroll_speed = speed;
    return 1;
}

int SineScroller::draw(Surface& destination) {
    if (static_cast<float>(text_pixels) + scroll_x <= 0.0f) {
        finished = 1;
        return 1;
    }
    for (int i = 0; i < text_length; ++i) {
        // Drawing comes before the move, so in the first frame character 0 sits at 640 - 2 = 638.
        int x = static_cast<int>(static_cast<float>(cell_width * i) + scroll_x - 2.0);
        if (x < -cell_width || x >= SCREEN_WIDTH) continue;
        // Through signed char, bytes above 127 come out negative and are skipped as blanks.
        int glyph = static_cast<signed char>(text[i]) - FONT_FIRST_CODE;
        // A code without a glyph (below 32 or above 127) takes its place in the line, blank.
        if (glyph < 0 || glyph >= glyph_count) continue;
        int y = scroller_wave_y(x, SCREEN_WIDTH, wave_frequency, wave_base, wave_amplitude);
        // The blit is one pixel smaller than the cell in each direction.
        font.blit_keyed(destination, x, y, cell_width - 1, cell_height - 1, glyph_x[glyph], glyph_y[glyph]);
    }
    scroll_x -= static_cast<float>(scroll_speed);
    return 1;
}

int SineScroller::is_finished() const { return finished; }

void SineScroller::restart() {
    finished = 0;
    scroll_x = static_cast<float>(SCREEN_WIDTH);
}
