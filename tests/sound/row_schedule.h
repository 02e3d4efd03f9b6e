// The rows a play reaches, each with its ticks and tempo, and the frames they take: a reference
// worked out in the tests, a tick lasting rate × 5 / (bpm × 2) frames rounded down, as set_tempo
// makes it.
#pragma once

#include <cstdint>
#include <vector>

inline int64_t tick_frames(int32_t rate, int32_t bpm) { return int64_t(rate) * 5 / (2 * int64_t(bpm)); }

// A row as a play reaches it: its place, its ticks and the tempo they run at.
struct PlayedRow {
    int32_t order;
    int32_t row;
    int32_t ticks;
    int32_t bpm;
};
using Schedule = std::vector<PlayedRow>;

// Rows `first` to `last` of `order`, each of `ticks` ticks at `bpm`, appended to `schedule`.
inline void add_rows(Schedule& schedule, int32_t order, int32_t first, int32_t last, int32_t ticks, int32_t bpm) {
    for (int32_t row = first; row <= last; ++row) schedule.push_back({order, row, ticks, bpm});
}

inline int64_t row_frames(const PlayedRow& row, int32_t rate) { return row.ticks * tick_frames(rate, row.bpm); }

inline int64_t schedule_frames(const Schedule& schedule, int32_t rate) {
    int64_t frames = 0;
    for (const PlayedRow& row : schedule) frames += row_frames(row, rate);
    return frames;
}
