// The intro sequencer: the frame step that composes every picture. The scroller runs until its
// text has left the screen, then four logos fly in from the right one after another, slowing
// while their centre is right of the screen's centre and speeding up after it, then the
// scroller again, without end. Main thread only.
#pragma once

#include "display/display.h"
#include "display/offscreen_surface.h"
#include "intro/sine_scroller.h"
#include "intro/starfield.h"

inline constexpr int INTRO_SCROLLER = 2;
inline constexpr int INTRO_LOGO1 = 6;
inline constexpr int INTRO_LOGO2 = 7;
inline constexpr int INTRO_LOGO3 = 8;
inline constexpr int INTRO_LOGO4 = 9;

// The star band on the screen: all columns of rows 274 to 443.
inline constexpr int STAR_BAND_Y = 274;
inline constexpr int STAR_BAND_WIDTH = 640;
inline constexpr int STAR_BAND_HEIGHT = 170;

inline constexpr int LOGO_COUNT = 4;
inline constexpr int LOGO_HEIGHT = 20;

// One row of the logo table: the logo shown in state INTRO_LOGO1 + index.
struct LogoFlight {
    int bitmap;      // resource id of the picture
    int width;       // W, pixels
    int row;         // screen y of its top edge
    int next_state;  // the state after it has left the screen
};
extern const LogoFlight LOGO_FLIGHTS[LOGO_COUNT];

// The sequencer's state. Positions and speeds are 32-bit floats, stored back after every step.
extern int g_intro_state;
extern float g_logo_x;      // left edge of the logo in flight
extern float g_logo_speed;  // pixels per frame; positive moves left

// What one frame is composed of; logos[i] is the surface of LOGO_FLIGHTS[i].
struct IntroLayers {
    Display& display;
    Starfield& starfield;
    OffscreenSurface& background;
    SineScroller& scroller;
    OffscreenSurface* logos[LOGO_COUNT];
};

// One frame: clear, move the stars, draw the star band, the background and the scroller or
// the logo in flight, present. A state change takes effect in the next frame. Always 1.
int intro_frame(const IntroLayers& layers);

// Steers and moves the logo in flight after it was drawn; when it has left the screen, goes
// on to the flight's next state with the next logo at the right edge.
void intro_fly_logo(const LogoFlight& flight);
