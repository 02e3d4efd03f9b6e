/*
 * Runs the intro one frame at a time: intro_frame draws the stars and background, then either the
 * scroller or the logo of the current state, and intro_fly_logo moves that logo. Both share three
 * globals: the state, the logo's x and its speed, which start_logo resets whenever a state begins.
 * A logo state indexes LOGO_FLIGHTS by its distance from INTRO_LOGO1, and each row names the state
 * after it; the last row leads back to the scroller.
 */
#include "intro/sequencer.h"

#include "intro/settings.h"
#include "resources/resource_ids.h"

namespace {

constexpr float LOGO_START_X = static_cast<float>(BACKGROUND_WIDTH);
constexpr float LOGO_START_SPEED = 6.0f;
constexpr float LOGO_DECELERATION = 0.033f;
constexpr float LOGO_ACCELERATION = 0.05f;

void start_logo(int state) {
    g_intro_state = state;
    g_logo_x = LOGO_START_X;
    g_logo_speed = LOGO_START_SPEED;
}

}  // namespace

const LogoFlight LOGO_FLIGHTS[LOGO_COUNT] = {
    {BITMAP_LOGO_PRODUCTION, 306, 338, INTRO_LOGO2},
    {BITMAP_LOGO_CODE_AND_MUSIC, 204, 380, INTRO_LOGO3},
    {BITMAP_LOGO_MADE_FOR, 227, 360, INTRO_LOGO4},
    {BITMAP_LOGO_GREETINGS, 356, 350, INTRO_SCROLLER},
};

int g_intro_state = INTRO_SCROLLER;
float g_logo_x = 0.0f;
float g_logo_speed = 0.0f;

void intro_fly_logo(const LogoFlight& flight) {
    // The width is halved in integers first. For the 227-pixel logo at x = 640 the centre is 113 +
    // 640 = 753, right of 320, so the speed drops from 6 to 5.967 and x becomes 634.033.
    float centre = static_cast<float>(flight.width / 2) + g_logo_x;
    if (centre > SCREEN_WIDTH / 2)
        g_logo_speed -= LOGO_DECELERATION;
    else
        g_logo_speed += LOGO_ACCELERATION;
    g_logo_x -= g_logo_speed;
    if (g_logo_x < static_cast<float>(-flight.width)) start_logo(flight.next_state);
}

int intro_frame(const IntroLayers& layers) {
    layers.display.fill(0);
    layers.starfield.update();
    layers.starfield.draw(layers.display, 0, STAR_BAND_Y, STAR_BAND_WIDTH, STAR_BAND_HEIGHT, 0, 0);
    layers.background.blit_keyed(layers.display, 0, 0, BACKGROUND_WIDTH, BACKGROUND_HEIGHT, 0, 0);
    if (g_intro_state == INTRO_SCROLLER) {
        layers.scroller.draw(layers.display);
        if (layers.scroller.is_finished()) {
            start_logo(INTRO_LOGO1);
            layers.scroller.restart();
        }
    } else {
        // States 6 to 9 give indexes 0 to 3; a missing logo surface skips only the blit, so the
        // flight still runs.
        int index = g_intro_state - INTRO_LOGO1;
        const LogoFlight& flight = LOGO_FLIGHTS[index];
        if (OffscreenSurface* logo = layers.logos[index])
            logo->blit_keyed(layers.display, static_cast<int>(g_logo_x), flight.row, flight.width, LOGO_HEIGHT, 0, 0);
        intro_fly_logo(flight);
    }
    layers.display.present();
    return 1;
}
