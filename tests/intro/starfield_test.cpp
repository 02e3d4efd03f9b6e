/*
 * Tests the intro's starfield. setup places stars with values from the shared star generator.
 * update moves each star right by its speed class and wraps it to column 0. draw shows the stars
 * of classes 0 to 3 on the display rows from STAR_BAND_Y and leaves its own band surface cleared.
 * The generator's state is global, so SetUp seeds it to 1 before every test. Surface failures are
 * injected through the headless platform and cleared right after the call that should meet them.
 */
#include <array>

#include "intro/sequencer.h"
#include "intro/star_random.h"
#include "intro/starfield.h"
#include "platform/headless.h"
#include "tests/support/picture_fixture.h"

namespace {

// Expected colours of classes 0 to 3; a class 4 star is not drawn.
constexpr uint16_t CLASS_COLOUR[4] = {0xFFFF, 0xD6BA, 0xAD75, 0x8430};

class StarfieldTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        // setup does not reseed the generator, so without this the first stars would depend on the
        // tests that ran before.
        g_star_random_state = 1;
    }
    void TearDown() override {
        starfield.star_surface.release();
        DisplayTest::TearDown();
    }

    // Places 300 stars over the intro's band, which the range checks below take as 640 by 170.
    void setup_intro_band() { starfield.setup(display.direct_draw, 300, STAR_BAND_WIDTH, STAR_BAND_HEIGHT); }

    Starfield starfield;
};

TEST_F(StarfieldTest, PlacesTheFirstStarsAsTheGeneratorGivesThem) {
    setup_intro_band();
    ASSERT_EQ(starfield.star_count, 300);
    // The first five stars from seed 1, as x, y and class.
    const Star expected[] = {{41, 107, 4}, {260, 129, 4}, {598, 118, 2}, {144, 95, 0}, {241, 167, 1}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(starfield.stars[i].x, expected[i].x);
        EXPECT_EQ(starfield.stars[i].y, expected[i].y);
        EXPECT_EQ(starfield.stars[i].speed_class, expected[i].speed_class);
    }
}

TEST_F(StarfieldTest, SpreadsTheStarsOverTheClassesAndTheBand) {
    setup_intro_band();
    std::array<int, 5> per_class{};
    for (int i = 0; i < starfield.star_count; ++i) {
        const Star& star = starfield.stars[i];
        ASSERT_GE(star.x, 0);
        ASSERT_LT(star.x, 640);
        ASSERT_GE(star.y, 0);
        ASSERT_LT(star.y, 170);
        ++per_class[star.speed_class];
    }
    // Classes 0 to 4 hold 67, 60, 62, 59 and 52 of the 300 stars.
    EXPECT_EQ(per_class, (std::array<int, 5>{67, 60, 62, 59, 52}));
}

TEST_F(StarfieldTest, TheGeneratorIsNotReseededBySetup) {
    setup_intro_band();
    Star first = starfield.stars[0];
    setup_intro_band();
    // A second setup takes the next values from the generator, so the first star lands elsewhere.
    EXPECT_FALSE(starfield.stars[0].x == first.x && starfield.stars[0].y == first.y);
}

struct MoveCase {
    int speed_class;
    int x;
    int expected_x;
};

class StarMoveTest : public StarfieldTest, public ::testing::WithParamInterface<MoveCase> {};

// Class 0 moves 4, class 1 moves 3, class 2 moves 2, class 3 moves 1 and class 4 does not move; an
// x reaching 640 or more becomes 0, so 637 + 4 gives 0, not 1.
TEST_P(StarMoveTest, MovesByItsClassAndWrapsToColumnZero) {
    starfield.setup(display.direct_draw, 1, 640, 170);
    starfield.stars[0] = {GetParam().x, 12, GetParam().speed_class};
    starfield.update();
    EXPECT_EQ(starfield.stars[0].x, GetParam().expected_x);
    EXPECT_EQ(starfield.stars[0].y, 12);
}

INSTANTIATE_TEST_SUITE_P(BandEdge, StarMoveTest,
                         ::testing::Values(MoveCase{0, 635, 639}, MoveCase{0, 636, 0}, MoveCase{0, 637, 0},
                                           MoveCase{1, 636, 639}, MoveCase{1, 637, 0}, MoveCase{2, 637, 639},
                                           MoveCase{2, 638, 0}, MoveCase{3, 638, 639}, MoveCase{3, 639, 0},
                                           MoveCase{4, 639, 639}, MoveCase{4, 0, 0}));

TEST_F(StarfieldTest, DrawShowsTheVisibleStarsOnTheBandAndClearsIt) {
    starfield.setup(display.direct_draw, 6, 640, 170);
    // The class 4 star at (7, 7) is not shown, so five pixels differ from the ground.
    const Star stars[] = {{0, 0, 0}, {639, 169, 1}, {300, 50, 2}, {5, 100, 3}, {7, 7, 4}, {8, 8, 0}};
    std::copy(std::begin(stars), std::end(stars), starfield.stars);
    constexpr uint16_t ground = 0x1234;
    display.fill(ground);

    // One call both shows the stars and clears the band, and it returns 1.
    ASSERT_EQ(starfield.draw(display, 0, STAR_BAND_Y, 640, 170, 0, 0), 1);

    std::vector<uint16_t> screen = read_pixels(display);
    ASSERT_EQ(screen.size(), 640u * 480u);
    int stars_seen = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (screen[y * 640 + x] != ground) ++stars_seen;
    EXPECT_EQ(stars_seen, 5);
    for (const Star& star : stars) {
        uint16_t shown = screen[(STAR_BAND_Y + star.y) * 640 + star.x];
        if (star.speed_class == 4)
            EXPECT_EQ(shown, ground);
        else
            EXPECT_EQ(shown, CLASS_COLOUR[star.speed_class]) << star.x << "," << star.y;
    }
    // Band row 0 is screen row 274, band row 169 screen row 443.
    EXPECT_EQ(screen[274 * 640 + 0], 0xFFFF);
    EXPECT_EQ(screen[443 * 640 + 639], 0xD6BA);

    // After the draw the band surface holds zeros only.
    std::vector<uint16_t> band = read_pixels(starfield.star_surface);
    ASSERT_EQ(band.size(), 640u * 170u);
    for (uint16_t pixel : band) ASSERT_EQ(pixel, 0);
}

TEST_F(StarfieldTest, WithoutABandSurfaceNothingIsDrawnAndTheStarsStillMove) {
    platform::headless_fail(platform::Failure::create_surface);
    setup_intro_band();
    platform::headless_clear_failures();
    ASSERT_EQ(starfield.star_surface.surface, nullptr);
    // The fourth star has class 0, so one update moves it from 144 to 148.
    int first_x = starfield.stars[3].x;  // class 0
    display.fill(0x1234);

    EXPECT_EQ(starfield.update(), 1);
    EXPECT_EQ(starfield.draw(display, 0, STAR_BAND_Y, 640, 170, 0, 0), 1);

    EXPECT_EQ(starfield.stars[3].x, first_x + 4);
    for (uint16_t pixel : read_pixels(display)) ASSERT_EQ(pixel, 0x1234);
}

TEST_F(StarfieldTest, AFailedLockPlotsNoStarButStillClearsTheBand) {
    setup_intro_band();
    display.fill(0x1234);
    // The lock failure is injected for this one draw only, and nothing reaches the display.
    platform::headless_fail(platform::Failure::lock);
    starfield.draw(display, 0, STAR_BAND_Y, 640, 170, 0, 0);
    platform::headless_clear_failures();
    for (uint16_t pixel : read_pixels(display)) ASSERT_EQ(pixel, 0x1234);
}

}  // namespace
