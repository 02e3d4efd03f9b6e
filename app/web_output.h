// The page's sound (web builds): reel's Sound system opened for pulling, rendering whole blocks
// into a ring of the mixing thread's shape (20 blocks of snd_block_frames) that the page's sound
// output (platform/web.h) plays in a loop. The output's audio callback stands for the mixing
// thread: after each stretch the output has taken, every block it has left is mixed again with
// what it plays one ring later (the block rule), so song control is heard one ring on (about
// 400 ms), as with the thread. Main thread only.
#pragma once

#include <cstdint>

// The ring's length in blocks: the mixing thread's.
inline constexpr int32_t RING_BLOCKS = 20;

// Opens the Sound system at `rate` Hz for pulling and, when `audible`, the page's output. The
// ring starts silent, as the thread's does: the first block mixed is heard one ring after the
// output starts. False, with nothing open, when either cannot open.
bool web_output_open(int32_t rate, bool audible);
// Closes the output and the Sound system; harmless when nothing is open.
void web_output_close();
// Holds the output where it is (true) or goes on (false).
void web_output_pause(bool paused);
// Frames of mixed sound the output has played since it opened (the silent first ring not
// counted); 0 without one.
uint64_t web_output_frames_heard();
// The ring's block the output plays now (0 .. RING_BLOCKS - 1).
int32_t web_output_playing_block();
// `mixed` is called after each block is mixed into the ring, with the block's index in the ring;
// null stops the calls.
void web_output_on_block(void (*mixed)(int32_t block));
