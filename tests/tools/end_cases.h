// Songs whose end is known: how many ticks play before the row tick that goes back to a row
// already played, and which row that is.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tools/xm_writer/xm_writer.h"

struct SongEndCase {
    std::string name;
    XmModule module;
    int64_t ticks_before_end;
    int32_t end_order;
    int32_t end_row;

    // Frames at 44,100 Hz up to the start of the ending row tick: what a play-once render gives.
    int64_t frames() const;
};

std::vector<SongEndCase> song_end_cases();

inline void PrintTo(const SongEndCase& c, std::ostream* out) { *out << c.name; }
