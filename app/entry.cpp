// The entry function, the window procedure and the message loop.
#include "app/app.h"

#include "platform/clock.h"

namespace {

constexpr int ICON_ID = 107;
constexpr const char* CLASS_NAME = "WINCLASS1";
constexpr const char* WINDOW_TITLE = "Quorvel DirectDraw Wrapper";
constexpr uint32_t CLASS_STYLE = platform::CLASS_VREDRAW | platform::CLASS_HREDRAW |
                                 platform::CLASS_DBLCLKS | platform::CLASS_OWNDC;

}  // namespace

intptr_t window_proc(platform::Window* window, uint32_t message, uintptr_t wparam,
                     intptr_t lparam) {
    switch (message) {
    case platform::MSG_CREATE:
    case platform::MSG_PAINT:
        return 0;
    case platform::MSG_DESTROY:
        platform::post_quit_message(0);
        return 0;
    case platform::MSG_KEY_DOWN:
        // Posted, not sent: the window stays alive until the loop has ended.
        if (wparam == platform::KEY_ESCAPE)
            platform::post_message(g_window, platform::MSG_DESTROY, 0, 0);
        break;
    }
    return platform::default_window_proc(window, message, wparam, lparam);
}

bool frame_due(uint32_t now, uint32_t last) {
    return static_cast<uint32_t>(now - last) > static_cast<uint32_t>(FRAME_INTERVAL_MS);
}

bool open_window(platform::Module* instance) {
    platform::WindowClass window_class{CLASS_STYLE, window_proc,
                                       platform::load_icon(instance, ICON_ID), CLASS_NAME};
    if (!platform::register_class(window_class)) return false;
    g_instance = instance;
    g_window = platform::create_window(CLASS_NAME, WINDOW_TITLE,
                                       platform::STYLE_POPUP | platform::STYLE_VISIBLE, 0, 0,
                                       SCREEN_WIDTH, SCREEN_HEIGHT);
    return g_window != nullptr;
}

bool loop_start(MessageLoop* loop, platform::Module* instance) {
    if (!open_window(instance)) return false;
    loop->started = app_init() == 1;
    if (!loop->started) platform::post_quit_message(0);
    g_last_frame_tick = platform::tick_count();
    return true;
}

bool loop_pass(MessageLoop* loop) {
    loop->took_message = platform::peek_message(&loop->message);
    if (loop->took_message) {
        if (loop->message.message == platform::MSG_QUIT) return false;
        platform::translate_message(loop->message);
        platform::dispatch_message(loop->message);
    }
    if (loop->started && frame_due(platform::tick_count(), g_last_frame_tick)) {
        app_frame();
        // Taken after the frame step: a late frame is never made up.
        g_last_frame_tick = platform::tick_count();
    }
    return true;
}

int loop_finish(MessageLoop* loop) {
    app_shutdown();
    return static_cast<int>(loop->message.wparam);
}

int win_main(platform::Module* instance) {
    MessageLoop loop;
    if (!loop_start(&loop, instance)) return 0;
    while (loop_pass(&loop)) {
    }
    return loop_finish(&loop);
}
