// The program-wide objects. Their order here is their order of construction.
#include "app/app.h"

RunOptions g_options;
platform::Module* g_instance = nullptr;
platform::Window* g_window = nullptr;
Display g_display;
OffscreenSurface g_background;
OffscreenSurface g_logo1;
OffscreenSurface g_logo2;
OffscreenSurface g_logo3;
OffscreenSurface g_logo4;
Starfield g_starfield;
SineScroller g_scroller;
Song* g_song = nullptr;
uint32_t g_last_frame_tick = 0;
