// What the web backend offers besides the platform services: a picture shown on the page's
// canvas as present shows a frame (for the page's test mode), and the page's sound output.
// Web builds only; main thread only.
#pragma once

#include <cstdint>

namespace platform {

// Shows `width` x `height` RGB565 pixels (rows packed) on the page's canvas at 1:1, widened as
// a present widens them.
void web_show_picture(const uint16_t* pixels, int width, int height);

// The page's sound output through Web Audio: a ring of `ring_blocks` blocks of `block_frames`
// 16-bit stereo frames, played slot by slot over and over at `rate` Hz. It starts silent, the
// silent ring counting as blocks 0 .. ring_blocks - 1; block n plays in slot n % ring_blocks at
// frames n x block_frames on. After each block the output leaves it calls `played` (on the main
// thread): the periodic callback in which the owner writes the blocks it has left. False when the
// page has no Web Audio output fit for this (none, or no AudioWorklet, as in a page that is not
// served securely) or an output is open already, with the reason in last_error
// (platform/error.h). The output's script loads after this returns: until it has, the output
// stands at position 0; if it fails to load, web_audio_failure says so.
bool web_audio_open(int rate, int32_t block_frames, int32_t ring_blocks, void (*played)());
// Hands block `number` (its block_frames frames at `frames`, copied) to the output, which plays
// it when it reaches the block. A block that comes after the output has begun it plays only at
// its slot's next round (then as that round's late block); nothing when none is open.
void web_audio_write(uint64_t number, const int16_t* frames);
// Bytes the output has played since web_audio_open, as of the last block it left: a count that
// only grows; 0 when none is open.
uint64_t web_audio_position();
// Blocks the output began before their own had been written: each sounded as its slot held it,
// one ring earlier (or silent in the first round). 0 when none is open.
uint64_t web_audio_late_blocks();
// Why the output went silent after web_audio_open succeeded (its script did not load); null
// while it has not failed or when none is open. The page polls this, as the failure comes
// asynchronously.
const char* web_audio_failure();
// Holds the output where it is (true) or goes on (false); nothing when none is open.
void web_audio_pause(bool paused);
// Stops the output and disconnects it; nothing when none is open.
void web_audio_close();

}  // namespace platform
