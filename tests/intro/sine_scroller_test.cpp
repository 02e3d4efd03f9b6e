/*
 * Tests the intro's sine scroller. scroller_wave_y gives the screen row for a glyph at a given
 * column. SineScroller blits 17 by 17 glyph boxes along that wave, and scroll_x falls by 3 with
 * each draw. The fixture's load adds the text as a resource and then loads the font and the text,
 * so it must run before any draw. A draw that starts at the end of the text finishes without
 * moving, and restart puts the text back at 640. draw_step clears the back buffer first, so the
 * lit pixels can be counted.
 */
#include <string>

#include "intro/settings.h"
#include "intro/sine_scroller.h"
#include "platform/headless.h"
#include "platform/window.h"
#include "tests/support/picture_fixture.h"

namespace {

struct WaveCase {
    int x;
    int y;
};

class WaveTest : public ::testing::TestWithParam<WaveCase> {};

TEST_P(WaveTest, TheGlyphRowFollowsTheStandingWave) {
    // Row 350 at columns 0 and 160 and row 306 at column 240 fix the wave's base and swing for
    // these arguments.
    EXPECT_EQ(scroller_wave_y(GetParam().x, SCREEN_WIDTH, 2.0f, 350, 44.0f), GetParam().y);
}

// At x = 80 single precision gives 394; at 320 the angle just below 2 pi has a negative sine.
INSTANTIATE_TEST_SUITE_P(IntroWave, WaveTest,
                         ::testing::Values(WaveCase{0, 350}, WaveCase{80, 393}, WaveCase{160, 350}, WaveCase{240, 306},
                                           WaveCase{320, 349}, WaveCase{-18, 334}));

class SineScrollerTest : public WithIntroResources<DisplayTest> {
protected:
    void TearDown() override {
        scroller.font.release();
        WithIntroResources<DisplayTest>::TearDown();
    }

    // A null text gives a text of length 0, as the empty-text test checks.
    void load(const std::string* text) {
        add_intro_resources(text);
        scroller.load_font(display.direct_draw, 102, 18, 18, 16, 6);
        scroller.load_text(platform::program_module());
        scroller.set_wave(2.0f, 350, 44.0f, 3);
    }

    // Draws one step onto a cleared back buffer and reads it back.
    std::vector<uint16_t> draw_step() {
        display.fill(0);
        scroller.draw(display);
        return read_pixels(display);
    }

    SineScroller scroller;
};

TEST_F(SineScrollerTest, GlyphTablesAddressTheCellsOfTheGrid) {
    load(nullptr);
    struct {
        int glyph, x, y;
    } cases[] = {{0, 1, 1}, {33, 20, 39}, {58, 191, 58}, {15, 286, 1}, {95, 286, 96}};
    for (auto c : cases) {
        SCOPED_TRACE(c.glyph);
        EXPECT_EQ(scroller.glyph_x[c.glyph], c.x);
        EXPECT_EQ(scroller.glyph_y[c.glyph], c.y);
    }
    // Loading leaves the text at the right edge.
    EXPECT_EQ(scroller.scroll_x, 640.0f);
}

TEST_F(SineScrollerTest, TheShippedLengthRunsThrough1587DrawsAndEndsInThe1588th) {
    std::string text = make_test_text(229);
    load(&text);
    ASSERT_EQ(scroller.text_length, 229);
    // 640 − 3 × 1587 = −4121, so 1587 draws move the text and the 1588th starts at −4121, finishes
    // and leaves it there.
    ASSERT_EQ(scroller.text_pixels, 4121);
    int draws = 0;
    while (true) {
        float before = scroller.scroll_x;
        scroller.draw(display);
        if (scroller.is_finished()) {
            EXPECT_EQ(before, -4121.0f);
            EXPECT_EQ(scroller.scroll_x, -4121.0f);
            break;
        }
        ++draws;
        ASSERT_LT(draws, 2000);
    }
    EXPECT_EQ(draws, 1587);

    // A further draw after the end keeps the text finished and in place.
    scroller.draw(display);
    EXPECT_TRUE(scroller.is_finished());
    EXPECT_EQ(scroller.scroll_x, -4121.0f);
}

TEST_F(SineScrollerTest, AnEmptyTextEndsAtTheTwoHundredFourteenthDraw) {
    load(nullptr);
    // For an empty text 640 − 3 × 213 = 1, so the 214th draw starts at 1 and finishes.
    ASSERT_EQ(scroller.text_length, 0);
    int calls = 0;
    float at = 0.0f;
    while (!scroller.is_finished() && calls < 1000) {
        at = scroller.scroll_x;
        scroller.draw(display);
        ++calls;
    }
    EXPECT_EQ(calls, 214);
    EXPECT_EQ(at, 1.0f);
}

TEST_F(SineScrollerTest, TheFirstDrawShowsOnlyTheFirstCharacterAtColumn638) {
    std::string text = "AB";
    load(&text);
    // At scroll_x 640 the first cell starts at 638, so only two of its columns show on 17 rows, 34
    // pixels, and 'B' lies beyond the screen.
    std::vector<uint16_t> screen = draw_step();
    int y = scroller_wave_y(638, 640, 2.0f, 350, 44.0f);
    uint16_t a = test_colour(glyph_index('A' - 32));
    EXPECT_EQ(screen[y * 640 + 638], a);
    EXPECT_EQ(screen[y * 640 + 639], a);
    EXPECT_EQ(screen[(y - 1) * 640 + 638], 0);
    EXPECT_EQ(screen[y * 640 + 637], 0);
    int lit = 0;
    for (uint16_t pixel : screen) lit += pixel != 0;
    EXPECT_EQ(lit, 2 * 17);
    EXPECT_EQ(scroller.scroll_x, 637.0f);
}

TEST_F(SineScrollerTest, ABlitCopiesA17By17BoxAtTheWaveRow) {
    std::string text = "Z";
    load(&text);
    scroller.scroll_x = 82.0f;  // cell at x = 80, the crest
    std::vector<uint16_t> screen = draw_step();
    uint16_t z = test_colour(glyph_index('Z' - 32));
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            // The box covers columns 80 to 96 and rows 393 to 409, from the wave's row at column
            // 80 downward.
            bool inside = x >= 80 && x < 97 && y >= 393 && y < 410;
            ASSERT_EQ(screen[y * 640 + x], inside ? z : 0) << x << "," << y;
        }
}

TEST_F(SineScrollerTest, CharacterColumnsAreTruncatedTowardZero) {
    std::string text = "!";
    load(&text);
    scroller.scroll_x = -10.7f;  // cell at trunc(-12.7) = -12, so 5 columns show
    std::vector<uint16_t> screen = draw_step();
    int y = scroller_wave_y(-12, 640, 2.0f, 350, 44.0f);
    uint16_t glyph = test_colour(glyph_index(1));
    // The 17-wide box covers columns -12 to 4, so screen columns 0 to 4 are lit and columns from 5
    // on are not.
    for (int x = 0; x < 8; ++x) EXPECT_EQ(screen[y * 640 + x], x < 5 ? glyph : 0) << x;
}

TEST_F(SineScrollerTest, RestartPutsTheTextBackAtTheRightEdge) {
    std::string text = "AB";
    load(&text);
    while (!scroller.is_finished()) scroller.draw(display);
    scroller.restart();
    EXPECT_FALSE(scroller.is_finished());
    std::vector<uint16_t> screen = draw_step();
    int y = scroller_wave_y(638, 640, 2.0f, 350, 44.0f);
    EXPECT_EQ(screen[y * 640 + 638], test_colour(glyph_index('A' - 32)));
}

// The surface failure is injected only while loading, so the font is missing but later draws can
// run.
TEST_F(SineScrollerTest, WithoutAFontTheTextStillScrollsAndFinishesOnTime) {
    std::string text = make_test_text(229);
    platform::headless_fail(platform::Failure::create_surface);
    load(&text);
    platform::headless_clear_failures();
    ASSERT_EQ(scroller.font.surface, nullptr);
    int draws = 0;
    // Each draw still returns 1, and the count includes the finishing draw, 1587 + 1.
    for (; !scroller.is_finished(); ++draws) ASSERT_EQ(scroller.draw(display), 1);
    EXPECT_EQ(draws, 1588);
    for (uint16_t pixel : read_pixels(display)) ASSERT_EQ(pixel, 0);
}

TEST_F(SineScrollerTest, ACharacterWithoutAGlyphIsLeftBlank) {
    // The literal is split so that 'B', a hex digit, is not read as part of the \xc8 escape.
    std::string text =
        "A\x7f\xc8"
        "B";
    load(&text);
    // At 100 all four character cells lie on screen.
    scroller.scroll_x = 100.0f;
    std::vector<uint16_t> screen = draw_step();
    int lit = 0;
    for (uint16_t pixel : screen) lit += pixel != 0;
    // 'A', DEL (glyph 95, the last) and 'B' are shown; code 200 has no glyph.
    EXPECT_EQ(lit, 3 * 17 * 17);
}

}  // namespace
