// The modules that keep the mixer busy, for the busy-module writer and the player benchmark.
#pragma once

#include "tools/xm_writer/xm_writer.h"

// 32 channels for about a minute, every one playing long notes on looped samples (forward and
// ping-pong, at steps from well below to well above one frame), a new note on some channel every
// row, and volume-column changes that start gain ramps. Same bytes on every run.
XmModule busy_module();
// The mixer's worst case: 256 channels on a 2-frame sample with a 1-frame loop, at the slowest
// tempo, so that it never ends.
XmModule tiny_loop_module();
