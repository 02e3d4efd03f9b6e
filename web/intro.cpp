// The intro on a page (intro.html): the shell's message loop a pass at a time on the page's
// animation frames, on the web backend; and the page's capture mode, which runs the intro on the
// headless backend one frame step per 26 ms of its clock, as intro-capture does, and shows the
// frame it stops at on the canvas.
#include <emscripten/emscripten.h>

#include "app/app.h"
#include "platform/backend.h"
#include "platform/headless.h"
#include "platform/web.h"

namespace {

MessageLoop loop;

// Every message that arrived since the last animation frame, then the frame test: the page
// gives the program time between its animation frames only.
void run_passes() {
    do {
        if (!loop_pass(&loop)) {
            emscripten_cancel_main_loop();
            loop_finish(&loop);
            platform::shutdown();
            // A start that failed ends here too, its reason in intro_start_failure.
            EM_ASM(if (Module.introEnded) Module.introEnded(););
            return;
        }
    } while (loop.took_message);
}

}  // namespace

extern "C" {

// Starts the intro with picture and sound; the page calls it from a click or a key, as browsers
// want before sound. 0 when it cannot open its window; a later step that fails ends the intro at
// its first pass. Either way intro_start_failure says why.
EMSCRIPTEN_KEEPALIVE int intro_start() {
    platform::use_backend(platform::Backend::web);
    loop = MessageLoop{};
    if (!loop_start(&loop, platform::program_module())) return 0;
    emscripten_set_main_loop(run_passes, 0, false);
    return 1;
}

// "cannot STEP: REASON" when the last start failed, else "".
EMSCRIPTEN_KEEPALIVE const char* intro_start_failure() { return loop.start_failure.c_str(); }

// Runs `frames` frame steps without sound and shows the last frame presented; 0 when the intro
// cannot start or presented nothing.
EMSCRIPTEN_KEEPALIVE int intro_capture(int frames) {
    platform::use_backend(platform::Backend::headless);
    bool shown = false;
    if (open_window(platform::program_module()) && app_init()) {
        for (int frame = 1; frame <= frames; ++frame) {
            platform::advance_time(FRAME_STEP_MS);
            app_frame();
        }
        if (const uint16_t* pixels = platform::headless_presented_frame()) {
            platform::web_show_picture(pixels, platform::headless_presented_width(),
                                       platform::headless_presented_height());
            shown = true;
        }
    }
    app_shutdown();
    platform::shutdown();
    platform::headless_reset();
    return shown;
}

}  // extern "C"
