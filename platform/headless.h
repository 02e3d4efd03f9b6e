// Controls of the headless backend, for tests and tools: its clock, its input, the frames it
// presents, its audio device's play position, lost surfaces and failure injection.
// Everything here is deterministic; nothing waits.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// Forgets all headless state: windows, classes, icons, queued messages and input, presented
// frames, failures, the lost flag, the cursor counter; the clock goes back to 0 with no time step.
// Surfaces, devices and bitmaps that the caller still holds must be released first.
void headless_reset();

// The clock that tick_count returns.
void set_time(uint32_t ms);
void advance_time(uint32_t ms);
// Moves the clock on by `ms` at every peek_message, so that a polling loop sees time pass.
void headless_set_time_step(uint32_t ms);
// The calls of wait_message since the reset that found no message and moved the clock instead.
uint64_t headless_wait_count();

// Input as the user would give it, queued to the window (the first created and alive): a key
// pressed (MSG_KEY_DOWN with `key`, a key code from platform/window.h), the window closed by the
// system (MSG_CLOSE), a mouse click, a paint request.
void headless_key_down(uintptr_t key);
void headless_close_window();
void headless_click();
void headless_paint();

// The last frame shown by a flip: width x height RGB565 pixels, rows packed; null before the
// first flip.
const uint16_t* headless_presented_frame();
int headless_presented_width();
int headless_presented_height();
// Flips since the reset.
uint64_t headless_presented_count();
// Called after every flip with the number of flips so far (the frame is then readable above);
// an empty function removes it.
void headless_on_present(std::function<void(uint64_t count)> hook);

// True while a device holds a display mode (between draw_set_display_mode and draw_release).
bool headless_display_mode_set();
// Surfaces created and not yet released (a flip chain counts as two), with either backend.
int headless_live_surfaces();

// Marks every live surface lost, as when another program takes the screen.
void headless_lose_surfaces();
// The window minimised and shown again: while it is minimised every surface is lost and none can
// be restored.
void headless_minimise_window();
void headless_restore_window();

// Operations that tests can make fail.
enum class Failure {
    register_class,
    create_window,
    draw_create,
    cooperative_level,
    display_mode,
    create_surface,  // primary and offscreen
    attached_surface,
    create_clipper,
    set_clip_list,
    set_clipper,
    lock,
    unlock,
    restore,
    get_dc,
    memory_context,
    audio_open,
};
// `what` succeeds `successes` more times, then fails until cleared. Works with either backend.
void headless_fail(Failure what, int successes = 0);
void headless_clear_failures();

// Moves the open audio device's play position on by `bytes` (nothing when none is open).
void headless_audio_advance(uint64_t bytes);
// True while an audio device is open.
bool headless_audio_open();
// The open device's looping buffer and its size in `bytes`, as audio_open was given them: what
// it plays. Null and 0 when none is open.
const uint8_t* headless_audio_buffer(uint32_t* bytes);

}  // namespace platform
