// The program-wide settings, fixed at build time. The effects place themselves by the screen and
// background sizes; the shell opens the window and the display with them and paces the frames.
#pragma once

inline constexpr int SCREEN_WIDTH = 640;
inline constexpr int SCREEN_HEIGHT = 480;
inline constexpr int SCREEN_BPP = 16;
inline constexpr int BACKGROUND_WIDTH = 640;
inline constexpr int BACKGROUND_HEIGHT = 480;
// A frame runs when strictly more than this many milliseconds have passed since the last one.
inline constexpr int FRAME_INTERVAL_MS = 25;
// The shortest time from one frame to the next: a clock moved on by it runs one frame per step.
inline constexpr int FRAME_STEP_MS = FRAME_INTERVAL_MS + 1;
// The scroller's wave: row WAVE_BASE + WAVE_AMPLITUDE sin(x / SCREEN_WIDTH pi 2 WAVE_FREQUENCY).
inline constexpr float WAVE_FREQUENCY = 2.0f;
inline constexpr int WAVE_BASE = 350;
inline constexpr float WAVE_AMPLITUDE = 44.0f;
