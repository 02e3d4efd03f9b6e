// Start-up, the frame step and shut-down.
#include "app/app.h"

#include <reel/classic.h>

#include "app/resource_stream.h"
#include "app/sound_output.h"
#include "intro/sequencer.h"
#include "platform/draw.h"
#include "platform/error.h"
#include "resources/resource_ids.h"

namespace {

constexpr int STAR_COUNT = 300;
constexpr int SCROLL_SPEED = 3;
constexpr int32_t MIXING_RATE = 44100;
// The resource stream opens the module resource whatever the name.
constexpr const char* MODULE_NAME = "track.xm";

// Runs a required start-up step; when it fails, `*failure` (when given) names it by `what` it
// does, with the platform's reason. Returns whether it succeeded.
template <typename Step>
bool required(const char* what, StartFailure* failure, Step step) {
    // Reasons left by earlier steps, optional ones included, are not this step's.
    platform::clear_error();
    if (step()) return true;
    if (failure) *failure = {what, platform::last_error()};
    return false;
}

}  // namespace

int app_init(StartFailure* failure) {
    if (!required("open the display", failure,
                  [] { return g_display.init(g_window, SCREEN_WIDTH, SCREEN_HEIGHT, SCREEN_BPP, g_options.window); }))
        return 0;
    platform::Rect screen{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
    g_display.set_clip_rects(1, &screen);
    platform::show_cursor(false);

    platform::DrawDevice* direct_draw = g_display.direct_draw;
    if (!required("create the background picture", failure, [=] {
            return g_background.create(direct_draw, BACKGROUND_WIDTH, BACKGROUND_HEIGHT, platform::CAPS_SYSTEM_MEMORY);
        }))
        return 0;
    if (!required("load the background picture", failure,
                  [] { return g_background.load_bitmap(BITMAP_BACKGROUND, 0, 0); }))
        return 0;

    OffscreenSurface* logos[LOGO_COUNT] = {&g_logo1, &g_logo2, &g_logo3, &g_logo4};
    for (int i = 0; i < LOGO_COUNT; ++i) {
        logos[i]->create(direct_draw, LOGO_FLIGHTS[i].width, LOGO_HEIGHT, platform::CAPS_VIDEO_MEMORY);
        logos[i]->load_bitmap(LOGO_FLIGHTS[i].bitmap, 0, 0);
    }

    g_starfield.setup(direct_draw, STAR_COUNT, STAR_BAND_WIDTH, STAR_BAND_HEIGHT);
    g_scroller.load_font(direct_draw, BITMAP_FONT, FONT_GLYPH_SIZE, FONT_GLYPH_SIZE, FONT_COLUMNS, FONT_ROWS);
    g_scroller.load_text(g_instance);
    g_scroller.set_wave(WAVE_FREQUENCY, WAVE_BASE, WAVE_AMPLITUDE, SCROLL_SPEED);

    snd_set_stream_callbacks(res_open, res_close, res_read, res_seek, res_tell);
    if (!required("start the sound", failure, [] { return intro_open_sound(MIXING_RATE, g_options.mute); })) return 0;
    // Without a module that loads the intro runs silently: song_play refuses a null song.
    g_song = song_load(MODULE_NAME, nullptr);
    song_play(g_song);
    return 1;
}

int app_frame() {
    return intro_frame({g_display, g_starfield, g_background, g_scroller, {&g_logo1, &g_logo2, &g_logo3, &g_logo4}});
}

int app_shutdown() {
    song_free(g_song);
    // Forgotten, so that a second shut-down finds nothing to free.
    g_song = nullptr;
    intro_close_sound();
    g_logo1.release();
    g_logo2.release();
    g_logo4.release();
    g_logo3.release();
    g_background.release();
    g_starfield.star_surface.release();
    g_scroller.font.release();
    g_display.release();
    return 1;
}
