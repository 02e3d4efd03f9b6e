// The intro as shipped (its embedded resources) runs on the headless backend through its own
// entry function; what it presents is checked against its pictures and its effects' state.
#include <string>
#include <vector>

#include "app/app.h"
#include "intro/sequencer.h"
#include "platform/headless.h"
#include "tests/support/picture_fixture.h"

namespace {

constexpr uint16_t CLASS_COLOUR[4] = {0xFFFF, 0xD6BA, 0xAD75, 0x8430};
constexpr int GLYPH_BOX = 17;

class EndToEndTest : public IntroRunTest {
protected:
    // Checks the presented frame of the scroller state: outside the band the background as it
    // is; in the band the background over the stars, except the glyphs of the scroll text, drawn
    // with the cell of character i at drawn_scroll_x + 18 i - 2.
    void check_scroller_frame(float drawn_scroll_x) {
        std::vector<uint16_t> screen = presented_pixels();
        std::vector<uint16_t> background = read_pixels(g_background);
        std::vector<uint16_t> font = read_pixels(g_scroller.font);
        ASSERT_EQ(screen.size(), 640u * 480u);
        ASSERT_EQ(background.size(), 640u * 480u);
        ASSERT_EQ(font.size(), 320u * 200u);

        std::vector<int> expected(640 * 480, -1);  // -1: the background or what shows through it
        for (int i = 0; i < g_starfield.star_count; ++i) {
            const Star& star = g_starfield.stars[i];
            if (star.speed_class == 4) continue;
            int at = (STAR_BAND_Y + star.y) * 640 + star.x;
            if (background[at] == 0) expected[at] = CLASS_COLOUR[star.speed_class];
        }
        int glyphs_seen = 0;
        for (int i = 0; i < g_scroller.text_length; ++i) {
            int x = static_cast<int>(drawn_scroll_x + 18 * i - 2);
            if (x < -18 || x >= 640) continue;
            int y = scroller_wave_y(x, 640, 2.0f, 350, 44.0f);
            int glyph = g_scroller.text[i] - 32;
            for (int gy = 0; gy < GLYPH_BOX; ++gy)
                for (int gx = 0; gx < GLYPH_BOX; ++gx) {
                    uint16_t pixel = font[(g_scroller.glyph_y[glyph] + gy) * 320 + g_scroller.glyph_x[glyph] + gx];
                    if (pixel == 0 || x + gx < 0 || x + gx >= 640) continue;
                    expected[(y + gy) * 640 + x + gx] = pixel;
                    ++glyphs_seen;
                }
        }
        EXPECT_GT(glyphs_seen, 0);
        int mismatches = 0;
        for (int at = 0; at < 640 * 480; ++at) {
            uint16_t want = expected[at] >= 0 ? static_cast<uint16_t>(expected[at]) : background[at];
            if (screen[at] != want && ++mismatches <= 5)
                ADD_FAILURE() << "pixel " << at % 640 << "," << at / 640 << " is " << screen[at] << ", expected "
                              << want;
        }
        EXPECT_EQ(mismatches, 0);
    }

    // The glyph pixels of the first character that differ from the presented box at (x, y).
    int first_glyph_mismatches(int x, int y) {
        std::vector<uint16_t> screen = presented_pixels();
        std::vector<uint16_t> font = read_pixels(g_scroller.font);
        int glyph = g_scroller.text[0] - 32;
        int mismatches = 0;
        for (int gy = 0; gy < GLYPH_BOX; ++gy)
            for (int gx = 0; gx < GLYPH_BOX; ++gx) {
                uint16_t pixel = font[(g_scroller.glyph_y[glyph] + gy) * 320 + g_scroller.glyph_x[glyph] + gx];
                if (pixel != 0 && screen[(y + gy) * 640 + x + gx] != pixel) ++mismatches;
            }
        return mismatches;
    }
};

TEST_F(EndToEndTest, PresentsStarsBackgroundAndTheScrollTextOnItsWave) {
    // One frame step per pass of the loop.
    platform::headless_set_time_step(26);
    std::vector<uint64_t> checked;
    platform::headless_on_present([&](uint64_t count) {
        if (count == 1 || count == 107 || count == 187 || count == 300) {
            checked.push_back(count);
            ASSERT_EQ(g_intro_state, INTRO_SCROLLER);
            // The scroller has already moved on by its speed.
            check_scroller_frame(g_scroller.scroll_x + 3.0f);
        }
        if (count == 300) platform::headless_key_down(platform::KEY_ESCAPE);
        if (count == 310) platform::post_quit_message(99);
    });
    EXPECT_EQ(win_main(platform::program_module()), 0);
    EXPECT_EQ(checked, (std::vector<uint64_t>{1, 107, 187, 300}));
}

TEST_F(EndToEndTest, TheFirstCharacterRidesTheCrestAndTheCentreLine) {
    platform::headless_set_time_step(26);
    std::vector<int> mismatches;
    platform::headless_on_present([&](uint64_t count) {
        // Frame f draws the first character at x = 638 - 3 (f - 1): 320 in frame 107, 80 in 187.
        if (count == 107) mismatches.push_back(first_glyph_mismatches(320, 349));
        if (count == 187) {
            mismatches.push_back(first_glyph_mismatches(80, 393));
            platform::headless_key_down(platform::KEY_ESCAPE);
        }
        if (count == 197) platform::post_quit_message(99);
    });
    EXPECT_EQ(win_main(platform::program_module()), 0);
    EXPECT_EQ(mismatches, (std::vector<int>{0, 0}));
}

}  // namespace
