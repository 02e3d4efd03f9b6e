// The song: sections, their chords, melodies and grooves, written into XM patterns.
#pragma once

#include "tools/xm_writer/xm_writer.h"

// The whole module: instruments, patterns, order table and restart position.
XmModule make_song();
