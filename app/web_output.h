// The page's sound (web builds): a ring of the mixing thread's shape (20 blocks of
// reel_block_frames) that the page's sound output (platform/web.h) plays in a loop, filled by
// the owner's render function. The output's report of each block it has left stands for the
// mixing thread's wake-up: every block the output has left is rendered again with what it plays
// one ring later (the block rule), so song control is heard one ring on (about 400 ms), as with
// the thread. Main thread only.
#pragma once

#include <cstdint>

// The ring's length in blocks: the mixing thread's.
inline constexpr int32_t RING_BLOCKS = 20;

// Renders the next `frame_count` frames of 16-bit stereo into `frames`, as reel_player_render.
using WebRender = int32_t (*)(void* user, int16_t* frames, int32_t frame_count);

// Opens the page's output at `rate` Hz, its ring rendered a block at a time by `render` with
// `user`. The ring starts silent, as the thread's does: the first block rendered is heard one ring
// after the output starts. False, with nothing open, when it cannot open.
bool web_output_open(int32_t rate, WebRender render, void* user);
// Closes the output; harmless when none is open.
void web_output_close();
// Holds the output where it is (true) or goes on (false).
void web_output_pause(bool paused);
// Frames of rendered sound the output has played since it opened (the silent first ring not
// counted); 0 without one.
uint64_t web_output_frames_heard();
// Blocks the output began before their refill had reached it, since it opened: each sounded as
// it did one ring earlier. As reel_player_late_blocks counts for a player with a mixing thread.
uint64_t web_output_late_blocks();
// Why the output has gone silent after it opened (its script did not load in the browser); null
// while it has not or without one. The failure comes after web_output_open returned: pages poll.
const char* web_output_failure();
// The ring's block the output plays now (0 .. RING_BLOCKS - 1).
int32_t web_output_playing_block();
// `rendered` is called after each block is rendered into the ring, with the block's index in the
// ring; null stops the calls.
void web_output_on_block(void (*rendered)(int32_t block));
