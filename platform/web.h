// What the web backend offers besides the platform services: a picture shown on the page's
// canvas as present shows a frame (for the page's test mode), and the page's sound output.
// Web builds only; main thread only.
#pragma once

#include <cstdint>

namespace platform {

// Shows `width` x `height` RGB565 pixels (rows packed) on the page's canvas at 1:1, widened as
// a present widens them.
void web_show_picture(const uint16_t* pixels, int width, int height);

// The page's sound output through Web Audio: plays `ring_bytes` of 16-bit stereo frames at
// `ring` from the start, over and over, at `rate` Hz, and after every stretch it has taken from
// the ring calls `played` (on the main thread, from the page's audio callback): the periodic
// callback in which the owner refills what the output has left. The ring stays in place until
// web_audio_close. False when the page has no Web Audio or an output is open already, with the
// reason in last_error (platform/error.h).
bool web_audio_open(int rate, const int16_t* ring, uint32_t ring_bytes, void (*played)());
// Bytes taken from the ring since web_audio_open: a count that only grows; 0 when none is open.
uint64_t web_audio_position();
// Holds the output where it is (true) or goes on (false); nothing when none is open.
void web_audio_pause(bool paused);
// Stops the output; nothing when none is open.
void web_audio_close();

}  // namespace platform
