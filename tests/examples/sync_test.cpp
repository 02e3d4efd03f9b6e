// examples/sync: the row lines it prints are where the rows of a module begin, worked out here
// from the module's rows alone: a tick lasts 44,100 × 5 / (bpm × 2) frames, rounded down; a row
// lasts speed ticks, and speed × (1 + y) with a pattern delay EEy; a pattern break goes to its row
// of the next order (of order 0 after the last); the last row of the last order goes on at the
// restart position.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/render_fixture.h"

namespace {

constexpr int64_t RATE = 44100;

// What a row does to the timing; 0 (or -1 for break_to) leaves it alone.
struct RowTiming {
    uint8_t pattern;
    uint8_t row;
    uint8_t speed = 0;     // Fxx below 32, channel 0
    uint8_t bpm = 0;       // Fxx from 32, channel 1
    uint8_t delay = 0;     // EEy, channel 2: the row lasts 1 + y times its speed
    int8_t break_to = -1;  // Dxx, channel 3
};

struct SyncCase {
    std::string name;
    std::vector<uint16_t> pattern_rows;
    std::vector<uint8_t> orders;
    uint16_t restart_position;
    uint16_t speed;
    uint16_t bpm;
    std::vector<RowTiming> timing;
    int seconds;
};

XmModule module_of(const SyncCase& sync) {
    XmModule module;
    module.channels = 4;
    module.orders = sync.orders;
    module.restart_position = sync.restart_position;
    module.speed = sync.speed;
    module.bpm = sync.bpm;
    for (const uint16_t rows : sync.pattern_rows) module.patterns.push_back(XmPattern{.rows = rows});
    for (const RowTiming& row : sync.timing) {
        if (row.speed != 0) module.cell(row.pattern, row.row, 0) = {.effect = 0xF, .param = row.speed};
        if (row.bpm != 0) module.cell(row.pattern, row.row, 1) = {.effect = 0xF, .param = row.bpm};
        if (row.delay != 0) module.cell(row.pattern, row.row, 2) = {.effect = 0xE, .param = uint8_t(0xE0 | row.delay)};
        if (row.break_to >= 0) {
            // The break's row is written in decimal digits.
            const uint8_t digits = uint8_t((row.break_to / 10) << 4 | row.break_to % 10);
            module.cell(row.pattern, row.row, 3) = {.effect = 0xD, .param = digits};
        }
    }
    return module;
}

struct RowStart {
    int64_t order, row, frame;
    bool operator==(const RowStart&) const = default;
};

std::ostream& operator<<(std::ostream& out, const RowStart& start) {
    return out << "order " << start.order << " row " << start.row << " at frame " << start.frame;
}

// Every row that begins before `frame_limit`, walked through the case's own table.
std::vector<RowStart> expected_rows(const SyncCase& sync, int64_t frame_limit) {
    std::vector<RowStart> starts;
    int64_t order = 0, row = 0, speed = sync.speed, bpm = sync.bpm, frame = 0;
    while (frame < frame_limit) {
        starts.push_back({order, row, frame});
        const int64_t pattern = sync.orders[order];
        int64_t delay = 0, break_to = -1;
        for (const RowTiming& timing : sync.timing) {
            if (timing.pattern != pattern || timing.row != row) continue;
            if (timing.speed != 0) speed = timing.speed;
            if (timing.bpm != 0) bpm = timing.bpm;
            delay = timing.delay;
            break_to = timing.break_to;
        }
        frame += speed * (1 + delay) * (RATE * 5 / (bpm * 2));
        if (break_to >= 0) {
            row = break_to;
            order = order + 1 < int64_t(sync.orders.size()) ? order + 1 : 0;
        } else if (++row == sync.pattern_rows[pattern]) {
            row = 0;
            order = order + 1 < int64_t(sync.orders.size()) ? order + 1 : sync.restart_position;
        }
    }
    return starts;
}

std::vector<RowStart> parse_rows(const std::string& text) {
    std::vector<RowStart> starts;
    std::istringstream lines(text);
    RowStart start{};
    while (lines >> start.order >> start.row >> start.frame) starts.push_back(start);
    EXPECT_TRUE(lines.eof()) << "a line that is not ORDER ROW FRAME in:\n" << text;
    return starts;
}

// How many times a walk goes back to an order it has left: the fixtures must show their loops.
int backward_steps(const std::vector<RowStart>& starts) {
    int steps = 0;
    for (size_t i = 1; i < starts.size(); ++i) steps += starts[i].order < starts[i - 1].order;
    return steps;
}

const std::vector<SyncCase> sync_cases = {
    {.name = "speed, tempo, delay and break",
     .pattern_rows = {16, 8, 12},
     .orders = {0, 1, 2},
     .restart_position = 1,  // not where a break on the last order goes
     .speed = 6,
     .bpm = 125,
     .timing = {{.pattern = 0, .row = 3, .speed = 3},
                {.pattern = 0, .row = 6, .bpm = 97},
                {.pattern = 0, .row = 9, .delay = 2},
                {.pattern = 0, .row = 12, .break_to = 2},
                {.pattern = 1, .row = 4, .speed = 1, .bpm = 255},
                {.pattern = 1, .row = 6, .speed = 7, .bpm = 33},
                {.pattern = 2, .row = 0, .bpm = 150, .delay = 1},
                {.pattern = 2, .row = 10, .break_to = 5}},  // on the last order: to order 0
     .seconds = 20},
    // A delay counts the speed its own row sets; the end of the last order goes on at the
    // restart position.
    {.name = "delay at a new speed, restart position",
     .pattern_rows = {8, 6, 10},
     .orders = {0, 1, 2},
     .restart_position = 1,
     .speed = 2,
     .bpm = 200,
     .timing = {{.pattern = 0, .row = 2, .speed = 5, .delay = 3},
                {.pattern = 1, .row = 1, .speed = 31, .bpm = 32},
                {.pattern = 1, .row = 2, .speed = 2, .bpm = 171},
                {.pattern = 1, .row = 4, .break_to = 3}},
     .seconds = 12},
};

TEST(Sync, PrintsWhereEachRowBeginsAsTheRowsTimeIt) {
    TemporaryFolder folder;
    for (const SyncCase& sync : sync_cases) {
        SCOPED_TRACE(sync.name);
        const fs::path module = folder.write("module.xm", write_xm(module_of(sync)));
        const ToolRun run = run_tool(SYNC_PATH, {module.string(), std::to_string(sync.seconds)});
        ASSERT_EQ(run.exit_code, 0) << run.error_text;
        EXPECT_EQ(run.error_text, "");
        const std::vector<RowStart> expected = expected_rows(sync, sync.seconds * RATE);
        ASSERT_GE(backward_steps(expected), 2) << "the fixture does not loop twice in " << sync.seconds << " s";
        const std::vector<RowStart> printed = parse_rows(run.output_text);
        for (size_t i = 0; i < std::min(printed.size(), expected.size()); ++i) {
            ASSERT_EQ(printed[i], expected[i]) << "line " << i + 1;
        }
        EXPECT_EQ(printed.size(), expected.size());
    }
}

TEST(Sync, SaysWhyItCannotRun) {
    TemporaryFolder folder;
    const fs::path missing = folder.path() / "missing.xm";
    struct Failure {
        std::vector<std::string> arguments;
        int exit_code;
        std::string message;
    };
    const std::vector<Failure> failures = {
        {{}, 2, "usage: sync MODULE.xm SECONDS"},
        {{TRACK_PATH, "0"}, 2, "usage: sync MODULE.xm SECONDS"},
        {{TRACK_PATH, "2s"}, 2, "usage: sync MODULE.xm SECONDS"},
        {{missing.string(), "2"}, 1, "sync: " + missing.string() + ": "},
    };
    for (const Failure& failure : failures) {
        const ToolRun run = run_tool(SYNC_PATH, failure.arguments);
        EXPECT_EQ(run.exit_code, failure.exit_code) << testing::PrintToString(failure.arguments);
        EXPECT_EQ(run.error_text.rfind(failure.message, 0), 0u) << run.error_text;
        EXPECT_EQ(run.output_text, "");
    }
}

}  // namespace
