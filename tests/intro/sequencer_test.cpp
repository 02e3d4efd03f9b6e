/*
 * Tests the intro's sequencer, whose logo flight keeps its state only in the globals
 * g_intro_state, g_logo_x and g_logo_speed, so every test sets them before its first call. The
 * flight tests call intro_fly_logo directly and count the calls a logo state lasts before it hands
 * over. The steering tests check how the speed changes around the screen centre. SequencerTest
 * builds every surface from test resources and calls intro_frame. It then reads the presented
 * screen and maps each logo colour back to the logo column that carries it, to see where the
 * scroller and the logos land.
 */
#include <algorithm>
#include <string>
#include <unordered_map>

#include "intro/sequencer.h"
#include "intro/settings.h"
#include "platform/headless.h"
#include "platform/window.h"
#include "tests/support/picture_fixture.h"

namespace {

// One logo state, the number of intro_fly_logo calls it lasts from x = 640 at speed 6, and the
// state it hands over to.
struct FlightCase {
    int state;
    int frames;
    int next_state;
};

class LogoFlightTest : public ::testing::TestWithParam<FlightCase> {};

TEST_P(LogoFlightTest, LastsItsFrameCountAndHandsOnToTheNextState) {
    // The flight works only on globals, so all three are set before the first call.
    g_intro_state = GetParam().state;
    g_logo_x = 640.0f;
    g_logo_speed = 6.0f;
    // LOGO_FLIGHTS is indexed from INTRO_LOGO1, so the four logo states must be consecutive
    // values.
    const LogoFlight& flight = LOGO_FLIGHTS[GetParam().state - INTRO_LOGO1];
    int frames = 0;
    float slowest = g_logo_speed;
    // The 1000-call cap ends the loop if a state never hands over; the frame count then fails.
    while (g_intro_state == GetParam().state && frames < 1000) {
        intro_fly_logo(flight);
        slowest = std::min(slowest, g_logo_speed);
        ++frames;
    }
    EXPECT_EQ(frames, GetParam().frames);
    EXPECT_EQ(g_intro_state, GetParam().next_state);
    // After the handover the position and speed are back at 640 and 6, ready for the next logo.
    EXPECT_EQ(g_logo_x, 640.0f);
    EXPECT_EQ(g_logo_speed, 6.0f);
    // The speed falls while the logo is right of centre, but never as low as 1.7.
    EXPECT_GT(slowest, 1.7f);
}

INSTANTIATE_TEST_SUITE_P(Logos, LogoFlightTest,
                         ::testing::Values(FlightCase{INTRO_LOGO1, 218, INTRO_LOGO2},
                                           FlightCase{INTRO_LOGO2, 181, INTRO_LOGO3},
                                           FlightCase{INTRO_LOGO3, 189, INTRO_LOGO4},
                                           FlightCase{INTRO_LOGO4, 241, INTRO_SCROLLER}));

TEST(LogoSteering, DeceleratesWhileTheCentreIsRightOfTheScreenCentreThenAccelerates) {
    const LogoFlight& flight = LOGO_FLIGHTS[0];  // W = 306, half 153
    g_intro_state = INTRO_LOGO1;
    g_logo_speed = 4.0f;
    g_logo_x = 167.5f;  // centre 320.5
    // Centre 167.5 + 153 = 320.5 is right of 320, so the speed falls by 0.033 before the move.
    intro_fly_logo(flight);
    EXPECT_EQ(g_logo_speed, 4.0f - 0.033f);
    g_logo_x = 167.0f;  // centre 320: no longer right of it
    intro_fly_logo(flight);
    // Centre 320 is not right of it, so the speed rises by 0.05, and the move subtracts the new
    // speed.
    EXPECT_EQ(g_logo_speed, 4.0f - 0.033f + 0.05f);
    EXPECT_EQ(g_logo_x, 167.0f - (4.0f - 0.033f + 0.05f));
}

TEST(LogoSteering, LeavesOnlyWhenStrictlyMoreThanItsWidthOffTheLeftEdge) {
    const LogoFlight& flight = LOGO_FLIGHTS[1];  // W = 204
    g_intro_state = INTRO_LOGO2;
    g_logo_speed = 2.0f - 0.05f;
    g_logo_x = -202.0f;  // moves to exactly -204
    // Centre -100 is left of 320, so the speed becomes 1.95 + 0.05 = 2.0 and the logo stops at
    // exactly -204, not yet past its width; the next call, at 2.05, reaches -206.05 and hands
    // over.
    intro_fly_logo(flight);
    EXPECT_EQ(g_logo_x, -204.0f);
    EXPECT_EQ(g_intro_state, INTRO_LOGO2);
    intro_fly_logo(flight);
    EXPECT_EQ(g_intro_state, INTRO_LOGO3);
}

// Starts every test in INTRO_SCROLLER with a scroller text of four characters.
class SequencerTest : public WithIntroResources<DisplayTest> {
protected:
    void SetUp() override {
        WithIntroResources<DisplayTest>::SetUp();
        text = make_test_text(4);
        add_intro_resources(&text);
        background.create(display.direct_draw, 640, 480, platform::CAPS_SYSTEM_MEMORY);
        background.load_bitmap(101, 0, 0);
        for (int i = 0; i < LOGO_COUNT; ++i) {
            logos[i].create(display.direct_draw, LOGO_FLIGHTS[i].width, LOGO_HEIGHT, platform::CAPS_VIDEO_MEMORY);
            logos[i].load_bitmap(LOGO_FLIGHTS[i].bitmap, 0, 0);
        }
        starfield.setup(display.direct_draw, 300, 640, 170);
        scroller.load_font(display.direct_draw, 102, 18, 18, 16, 6);
        scroller.load_text(platform::program_module());
        scroller.set_wave(2.0f, 350, 44.0f, 3);
        g_intro_state = INTRO_SCROLLER;
    }
    void TearDown() override {
        // Every surface is released before the base TearDown runs.
        for (OffscreenSurface& logo : logos) logo.release();
        background.release();
        starfield.star_surface.release();
        scroller.font.release();
        WithIntroResources<DisplayTest>::TearDown();
    }

    int frame() {
        // The logos are passed by pointer, so a logo released in a test reaches intro_frame as a
        // released surface.
        return intro_frame({display, starfield, background, scroller, {&logos[0], &logos[1], &logos[2], &logos[3]}});
    }

    // The screen column at which the logo's column `logo_column` is seen on row `row`.
    // -1 when it shows no logo colour; columns from 240 on share the colours of 0 to 65.
    int logo_column_at(const std::vector<uint16_t>& screen, int row, int screen_x) {
        // Screens are read as 640 pixels a row; a colour that belongs to no logo column gives -1.
        auto found = logo_columns.find(screen[row * 640 + screen_x]);
        return found == logo_columns.end() ? -1 : found->second;
    }

    // Only columns 0 to 239 are mapped, so a lookup for a later column answers with the column 240
    // lower.
    std::unordered_map<uint16_t, int> logo_columns = [] {
        std::unordered_map<uint16_t, int> columns;
        for (int c = 0; c < 240; ++c) columns[test_colour(logo_column_index(c))] = c;
        return columns;
    }();
    std::string text;
    OffscreenSurface background;
    OffscreenSurface logos[LOGO_COUNT];
    Starfield starfield;
    SineScroller scroller;
};

TEST_F(SequencerTest, TheFirstFrameShowsTheScrollerEnteringOverStarsAndBackground) {
    // On the first frame the first glyph shows at column 638 on its wave row, and pixel 0 shows
    // the background.
    ASSERT_EQ(frame(), 1);
    EXPECT_EQ(platform::headless_presented_count(), 1u);
    std::vector<uint16_t> screen = presented_pixels();
    int y = scroller_wave_y(638, 640, 2.0f, 350, 44.0f);
    EXPECT_EQ(screen[y * 640 + 638], test_colour(glyph_index(text[0] - 32)));
    EXPECT_EQ(screen[0], test_colour(BACKGROUND_INDEX));
    EXPECT_EQ(g_intro_state, INTRO_SCROLLER);
}

TEST_F(SequencerTest, TheLogoStateStartsTheFrameAfterTheScrollerFinished) {
    // 640 − 3 × 237 = −71, so 237 draws move the text and the 238th finishes it; the logo state
    // begins with the next frame.
    int frames = 0;
    while (g_intro_state == INTRO_SCROLLER && frames < 1000) {
        frame();
        ++frames;
    }
    // 4 characters: 71 pixels; the draw at scroll_x -71 is the first at the end.
    EXPECT_EQ(frames, 238);
    EXPECT_EQ(g_intro_state, INTRO_LOGO1);
    EXPECT_EQ(g_logo_x, 640.0f);
    EXPECT_EQ(g_logo_speed, 6.0f);
    // The scroller is already back at 640 and unfinished, ready for after the last logo.
    EXPECT_EQ(scroller.scroll_x, 640.0f);
    EXPECT_FALSE(scroller.is_finished());

    frame();  // the logo at x = 640, clipped away
    std::vector<uint16_t> screen = presented_pixels();
    for (int x = 0; x < 640; ++x) ASSERT_EQ(logo_column_at(screen, 338, x), -1) << x;
    frame();  // at trunc(634.033) = 634
    screen = presented_pixels();
    // Screen column 639 is five columns past 634, so it shows the logo's column 5, while column
    // 633 lies left of the logo.
    EXPECT_EQ(logo_column_at(screen, 338, 634), 0);
    EXPECT_EQ(logo_column_at(screen, 338, 639), 5);
    EXPECT_EQ(screen[338 * 640 + 633], test_colour(BACKGROUND_INDEX));
}

TEST_F(SequencerTest, ANegativeLogoPositionIsTruncatedTowardZero) {
    g_intro_state = INTRO_LOGO1;
    g_logo_x = -12.7f;
    g_logo_speed = 3.0f;
    frame();
    std::vector<uint16_t> screen = presented_pixels();
    // At x = -12 the screen's column 0 shows the logo's column 12 (rounding down would give 13).
    EXPECT_EQ(logo_column_at(screen, 338, 0), 12);
    EXPECT_EQ(logo_column_at(screen, 357, 0), 12);
    // Column 227 shows logo column 239, the last one the map names; column 293 shows column 305,
    // the last of 306, and is checked by colour because the map would answer 65; column 294 is
    // past the logo.
    EXPECT_EQ(logo_column_at(screen, 338, 227), 239);
    EXPECT_EQ(screen[338 * 640 + 293], test_colour(logo_column_index(305)));
    EXPECT_EQ(logo_column_at(screen, 338, 294), -1);
}

TEST_F(SequencerTest, EachLogoFliesOnItsOwnRow) {
    // At x = 200 each logo shows its column 0 on every row from its flight's row to row +
    // LOGO_HEIGHT − 1, and shows no logo colour one row above or below.
    for (int i = 0; i < LOGO_COUNT; ++i) {
        SCOPED_TRACE(i);
        g_intro_state = INTRO_LOGO1 + i;
        g_logo_x = 200.0f;
        g_logo_speed = 3.0f;
        frame();
        std::vector<uint16_t> screen = presented_pixels();
        int row = LOGO_FLIGHTS[i].row;
        EXPECT_EQ(logo_column_at(screen, row, 200), 0);
        EXPECT_EQ(logo_column_at(screen, row + LOGO_HEIGHT - 1, 200), 0);
        EXPECT_EQ(logo_column_at(screen, row - 1, 200), -1);
        EXPECT_EQ(logo_column_at(screen, row + LOGO_HEIGHT, 200), -1);
    }
}

TEST_F(SequencerTest, AfterTheLastLogoTheScrollerStartsAgainWithItsFullText) {
    g_intro_state = INTRO_LOGO4;
    g_logo_x = 640.0f;
    g_logo_speed = 6.0f;
    int frames = 0;
    while (g_intro_state != INTRO_SCROLLER && frames < 1000) {
        frame();
        ++frames;
    }
    // These are the same 241 frames the flight takes alone, and the next frame shows the first
    // glyph at 638 again.
    EXPECT_EQ(frames, 241);
    frame();
    std::vector<uint16_t> screen = presented_pixels();
    int y = scroller_wave_y(638, 640, 2.0f, 350, 44.0f);
    EXPECT_EQ(screen[y * 640 + 638], test_colour(glyph_index(text[0] - 32)));
}

TEST_F(SequencerTest, AMissingLogoDrawsNothingButTakesItsFullFlight) {
    // With logo 0 released no frame shows any logo colour on row 338, yet the state still lasts
    // its 218 frames.
    logos[0].release();
    g_intro_state = INTRO_LOGO1;
    g_logo_x = 640.0f;
    g_logo_speed = 6.0f;
    int frames = 0;
    while (g_intro_state == INTRO_LOGO1 && frames < 1000) {
        frame();
        ++frames;
        std::vector<uint16_t> screen = presented_pixels();
        for (int x = 0; x < 640; ++x) ASSERT_EQ(logo_column_at(screen, 338, x), -1);
    }
    EXPECT_EQ(frames, 218);
}

}  // namespace
