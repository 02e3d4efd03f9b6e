// The application shell: the program-wide objects, the window procedure, start-up, the frame
// step, shut-down and the entry function with its message loop. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <reel/classic.h>
#include "display/display.h"
#include "display/offscreen_surface.h"
#include "intro/settings.h"
#include "intro/sine_scroller.h"
#include "intro/starfield.h"
#include "platform/window.h"

// How the program was asked to run: its command line (app/options.h).
struct RunOptions {
    bool window = false;                     // a resizable 640 x 480 window instead of the full screen
    bool verbose = false;                    // start-up details, and at the end the blocks of sound played late
    bool mute = false;                       // a silent output device moved by the clock instead of the audio device
    bool errors_to_stderr = false;           // a failed start said on standard error, never in a message box
    bool trace = false;                      // a line on standard output for every frame: its number, time, sound
    std::vector<uint64_t> hold_at;           // frames after which the loop holds until Space, ascending
    std::vector<uint64_t> lose_surfaces_at;  // frames after which the display's surfaces are lost, ascending
};

// The exit code of a program whose start-up failed.
inline constexpr int EXIT_START_FAILED = 1;

// A required start-up step that failed: what could not be done, and the system's reason.
struct StartFailure {
    std::string step;  // "open the display", ...
    std::string reason;
};

// Constructed empty before the entry function runs, in this order; destroyed after it returns.
extern RunOptions g_options;
extern platform::Module* g_instance;
extern platform::Window* g_window;
extern Display g_display;
extern OffscreenSurface g_background;
extern OffscreenSurface g_logo1;
extern OffscreenSurface g_logo2;
extern OffscreenSurface g_logo3;
extern OffscreenSurface g_logo4;
extern Starfield g_starfield;
extern SineScroller g_scroller;
extern Song* g_song;                // null while no module is loaded
extern uint32_t g_last_frame_tick;  // tick count read right after the previous frame step

// Escape posts MSG_DESTROY to g_window and then takes the default handling; MSG_DESTROY asks for
// the quit; everything else but MSG_CREATE and MSG_PAINT takes the default handling.
intptr_t window_proc(platform::Window* window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// Opens the display (full screen, or in the window with g_options.window) and builds every
// effect; 1 when every required step succeeded, 0 at the first required step that failed (the
// steps already done stay done), which is then described in `*failure` when it is given.
int app_init(StartFailure* failure = nullptr);
// One intro frame. Always 1.
int app_frame();
// Gives up everything app_init made, in reverse order, the display last; copes with a start-up
// that stopped half-way. Always 1.
int app_shutdown();

// True when a frame is due at `now`: strictly more than FRAME_INTERVAL_MS since `last`, counted
// as the unsigned difference so that it holds across the tick count's wrap.
bool frame_due(uint32_t now, uint32_t last);
// Milliseconds from `now` until a frame is due; 0 when one is.
uint32_t time_to_frame(uint32_t now, uint32_t last);

// Registers the window class and creates the one visible SCREEN_WIDTH x SCREEN_HEIGHT window
// into g_window, keeping `instance` in g_instance: borderless at the origin, or with
// g_options.window centred with a title bar and a border that resizes it. False when either
// cannot be made.
bool open_window(platform::Module* instance);

// Opens the window, starts up and runs the message loop until the quit request, then shuts down.
// The loop takes one message per pass and runs a frame whenever one is due; when neither a
// message nor a frame is waiting it waits for whichever comes first. Returns the quit request's
// exit code (0 for Escape or a closed window). A window or a required step that cannot be made
// is named with the reason in a message box where the platform has one (Windows) and
// g_options.errors_to_stderr is not set, else in one line on standard error; it ends with
// EXIT_START_FAILED.
// With g_options.verbose, start-up details go to standard error.
int win_main(platform::Module* instance);

// The same loop a pass at a time, for a host that calls the program back (a page's animation
// frames): win_main is loop_start, loop_pass until it returns false, loop_finish.
//
// For tests that look at the screen: after frame N of g_options.hold_at the loop runs no frame
// (the picture stays) and prints "held at frame N" on standard output, until Space goes on.
// With g_options.trace every frame prints "frame N TICK_MS SOUND_BYTES" there: the tick count
// after the frame and the bytes the audio device had played by then. After frame N of
// g_options.lose_surfaces_at the display's surfaces are lost (platform::draw_lose_surfaces) and
// "lost the surfaces after frame N" is printed there, or why not on standard error. Where the
// system tells the screen's mode (Windows), the trace also gives it as "mode before WxHxBITS"
// before the window opens, "mode during ..." once started and "mode after ..." after the
// shut-down.
struct MessageLoop {
    bool started = false;         // app_init succeeded
    bool took_message = false;    // the last pass took a message
    platform::Message message{};  // the last message taken; in the end the quit request
    uint64_t frames = 0;          // frames run
    size_t holds_passed = 0;      // of g_options.hold_at
    bool held = false;
    std::string start_failure;  // "cannot STEP: REASON" when the start failed
};
// Opens the window and starts up, saying what failed as win_main does (a failed required step
// queues the quit request with EXIT_START_FAILED); false when the class or the window cannot be
// made.
bool loop_start(MessageLoop* loop, platform::Module* instance);
// Takes at most one message and runs a frame when one is due, first waiting (wait_message) for
// whichever comes first when neither is there; false once the quit request has been taken.
bool loop_pass(MessageLoop* loop);
// Shuts down (with g_options.verbose, saying how many blocks of sound were late); returns the
// quit request's exit code.
int loop_finish(MessageLoop* loop);
