// The entry function, the window procedure and the message loop.
#include "app/app.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/sound_output.h"
#include "platform/clock.h"
#include "platform/draw.h"
#include "platform/error.h"
#include "resources/resource_ids.h"

namespace {

constexpr const char* CLASS_NAME = "WINCLASS1";
constexpr const char* WINDOW_TITLE = "Quorvel DirectDraw Wrapper";
constexpr uint32_t CLASS_STYLE =
    platform::CLASS_VREDRAW | platform::CLASS_HREDRAW | platform::CLASS_DBLCLKS | platform::CLASS_OWNDC;

// Says what failed, in a message box where the system has one, else on standard error, and keeps
// the line in the loop for a caller that shows it its own way (the page).
void report_start_failure(MessageLoop* loop, const StartFailure& failure) {
    loop->start_failure = "cannot " + failure.step + ": " + failure.reason;
    const char* line = loop->start_failure.c_str();
    if (!g_options.errors_to_stderr && platform::message_box(g_window, line, "intro")) return;
    std::fprintf(stderr, "intro: %s\n", line);
}

// Runs a frame, then traces it, loses the surfaces and holds as a test asked.
void run_frame(MessageLoop* loop) {
    app_frame();
    ++loop->frames;
    if (g_options.trace)
        std::printf("frame %llu %lu %llu\n", static_cast<unsigned long long>(loop->frames),
                    static_cast<unsigned long>(platform::tick_count()),
                    static_cast<unsigned long long>(intro_sound_position()));
    const std::vector<uint64_t>& losses = g_options.lose_surfaces_at;
    if (std::binary_search(losses.begin(), losses.end(), loop->frames)) {
        platform::clear_error();
        if (platform::draw_lose_surfaces(g_display.direct_draw) == platform::DrawResult::ok)
            std::printf("lost the surfaces after frame %llu\n", static_cast<unsigned long long>(loop->frames));
        else
            std::fprintf(stderr, "intro: cannot lose the surfaces: %s\n", platform::last_error());
    }
    const std::vector<uint64_t>& holds = g_options.hold_at;
    if (loop->holds_passed < holds.size() && holds[loop->holds_passed] == loop->frames) {
        ++loop->holds_passed;
        loop->held = true;
        std::printf("held at frame %llu\n", static_cast<unsigned long long>(loop->frames));
    }
    // Read by a test while the program runs on.
    if (g_options.trace || loop->held) std::fflush(stdout);
}

// Under --trace, the screen's mode as the system tells any program, `when` it is asked.
void trace_display_mode(const char* when) {
    platform::DisplayMode mode{};
    if (!g_options.trace || !platform::current_display_mode(&mode)) return;
    std::printf("mode %s %dx%dx%d\n", when, mode.width, mode.height, mode.bits_per_pixel);
    std::fflush(stdout);
}

void report_start_up() {
    std::fprintf(stderr, "intro: %s\n", platform::draw_describe(g_display.direct_draw).c_str());
    std::fprintf(stderr, "intro: %s\n",
                 g_song ? "the song is playing" : "the song could not be loaded; the intro runs silently");
}

}  // namespace

intptr_t window_proc(platform::Window* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    switch (message) {
        case platform::MSG_CREATE:
        case platform::MSG_PAINT: return 0;
        case platform::MSG_DESTROY: platform::post_quit_message(0); return 0;
        case platform::MSG_KEY_DOWN:
            // Posted, not sent: the window stays alive until the loop has ended.
            if (wparam == platform::KEY_ESCAPE) platform::post_message(g_window, platform::MSG_DESTROY, 0, 0);
            break;
    }
    return platform::default_window_proc(window, message, wparam, lparam);
}

bool frame_due(uint32_t now, uint32_t last) {
    return static_cast<uint32_t>(now - last) > static_cast<uint32_t>(FRAME_INTERVAL_MS);
}

uint32_t time_to_frame(uint32_t now, uint32_t last) {
    if (frame_due(now, last)) return 0;
    return static_cast<uint32_t>(FRAME_STEP_MS) - static_cast<uint32_t>(now - last);
}

bool open_window(platform::Module* instance) {
    platform::WindowClass window_class{CLASS_STYLE, window_proc, platform::load_icon(instance, ICON_PROGRAM),
                                       CLASS_NAME};
    if (!platform::register_class(window_class)) return false;
    g_instance = instance;
    const uint32_t style = g_options.window ? platform::STYLE_OVERLAPPED_WINDOW : platform::STYLE_POPUP;
    const int position = g_options.window ? platform::POSITION_CENTRED : 0;
    g_window = platform::create_window(CLASS_NAME, WINDOW_TITLE, style | platform::STYLE_VISIBLE, position, position,
                                       SCREEN_WIDTH, SCREEN_HEIGHT);
    return g_window != nullptr;
}

bool loop_start(MessageLoop* loop, platform::Module* instance) {
    trace_display_mode("before");
    platform::clear_error();
    if (!open_window(instance)) {
        report_start_failure(loop, {"open the window", platform::last_error()});
        return false;
    }
    StartFailure failure;
    loop->started = app_init(&failure) == 1;
    if (!loop->started) {
        report_start_failure(loop, failure);
        platform::post_quit_message(EXIT_START_FAILED);
    } else {
        trace_display_mode("during");
        if (g_options.verbose) report_start_up();
    }
    g_last_frame_tick = platform::tick_count();
    return true;
}

bool loop_pass(MessageLoop* loop) {
    loop->took_message = platform::peek_message(&loop->message);
    if (loop->took_message) {
        if (loop->message.message == platform::MSG_QUIT) return false;
        if (loop->message.message == platform::MSG_KEY_DOWN && loop->message.wparam == platform::KEY_SPACE)
            loop->held = false;
        platform::translate_message(loop->message);
        platform::dispatch_message(loop->message);
    }
    if (!loop->started) return true;
    // With no message taken and no frame due there is nothing to do until either comes:
    // waiting for them leaves the processor to others instead of polling.
    // Held, no frame is ever due: the wait is a frame step at a time.
    const uint32_t until_frame =
        loop->held ? uint32_t(FRAME_STEP_MS) : time_to_frame(platform::tick_count(), g_last_frame_tick);
    if (!loop->took_message && until_frame > 0) platform::wait_message(until_frame);
    if (frame_due(platform::tick_count(), g_last_frame_tick) && !loop->held) {
        run_frame(loop);
        // Taken after the frame step: a late frame is never made up.
        g_last_frame_tick = platform::tick_count();
    }
    return true;
}

int loop_finish(MessageLoop* loop) {
    // Read before the shut-down closes the Sound system; counted since it started.
    const uint64_t late_blocks = intro_sound_late_blocks();
    app_shutdown();
    trace_display_mode("after");
    if (loop->started && g_options.verbose)
        std::fprintf(stderr, "intro: %llu blocks of sound were played late\n",
                     static_cast<unsigned long long>(late_blocks));
    return static_cast<int>(loop->message.wparam);
}

int win_main(platform::Module* instance) {
    MessageLoop loop;
    if (!loop_start(&loop, instance)) return EXIT_START_FAILED;
    while (loop_pass(&loop)) {
    }
    return loop_finish(&loop);
}
