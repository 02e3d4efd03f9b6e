// The tick driver: row advance, order changes, pattern break and jump, pattern loop and delay,
// speed 0, and rows or orders that the module does not have.
#include "tests/replay/replay_fixture.h"

#include "sound/voice.h"

namespace {

using Rows = std::vector<Position>;

// Speed 2 and two orders of 4 rows; after the last row of order 1 it plays order 0 again.
TEST_F(ReplayTest, RowsAdvanceAndOrdersFollowTheTable) {
    XmModule module = test_module(2, {4, 4}, 2);
    start(module);
    EXPECT_EQ(rows_played(10), (Rows{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {0, 0}, {0, 1}}));
}

// With restart position 1, the run off order 2 goes back to order 1, not to order 0.
TEST_F(ReplayTest, RunningOffTheLastOrderGoesToTheRestartPosition) {
    XmModule module = test_module(1, {2, 2, 2}, 1);
    module.restart_position = 1;
    start(module);
    EXPECT_EQ(rows_played(9), (Rows{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {1, 0}, {1, 1}, {2, 0}}));
}

// The break sits on the last order, so it continues at row 2 of order 0 and the restart position
// is not used.
TEST_F(ReplayTest, PatternBreakOnTheLastOrderGoesToOrderZero) {
    XmModule module = test_module(1, {4, 4}, 1);
    module.restart_position = 1;
    module.cell(1, 1, 0) = {.effect = 0xD, .param = 0x02};
    start(module);
    EXPECT_EQ(rows_played(8), (Rows{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}, {0, 2}, {0, 3}}));
}

// Two cells of row 1 and the position that must be read right after row 1.
struct JumpCase {
    const char* name;
    XmCell first;   // channel 0 of row 1
    XmCell second;  // channel 1 of row 1
    Position next;
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const JumpCase& c, std::ostream* out) { *out << c.name; }

class BreakAndJump : public ReplayTest, public ::testing::WithParamInterface<JumpCase> {};

TEST_P(BreakAndJump, DecideTheNextRow) {
    const JumpCase& c = GetParam();
    // Speed 1 and four orders of 8 rows, so the third row read is the target of the row-1 effects.
    XmModule module = test_module(2, {8, 8, 8, 8}, 1);
    module.cell(0, 1, 0) = c.first;
    module.cell(0, 1, 1) = c.second;
    start(module);
    EXPECT_EQ(rows_played(3), (Rows{{0, 0}, {0, 1}, c.next}));
}

// The break's parameter is read as two decimal digits, so 0x05 is row 5 and 0x64 below is row 64.
constexpr XmCell BREAK_TO_5 = {.effect = 0xD, .param = 0x05};
constexpr XmCell JUMP_TO_2 = {.effect = 0xB, .param = 2};

// The name generator turns each case's name into the test name suffix.
INSTANTIATE_TEST_SUITE_P(ReplayTest, BreakAndJump,
                         ::testing::Values(JumpCase{"break", BREAK_TO_5, {}, {1, 5}},
                                           // A later B overrides the break's row with 0.
                                           JumpCase{"break_then_jump", BREAK_TO_5, JUMP_TO_2, {2, 0}},
                                           // An earlier B keeps its order and takes the break's row.
                                           JumpCase{"jump_then_break", JUMP_TO_2, BREAK_TO_5, {2, 5}},
                                           // Row 64 is above 63: row 0 of the next order.
                                           JumpCase{"break_to_64", {.effect = 0xD, .param = 0x64}, {}, {1, 0}},
                                           // Row 63 is a row that the next pattern does not have: its first row plays.
                                           JumpCase{
                                               "break_beyond_the_pattern", {.effect = 0xD, .param = 0x63}, {}, {1, 0}},
                                           JumpCase{"jump", {.effect = 0xB, .param = 3}, {}, {3, 0}},
                                           JumpCase{"jump_beyond_the_song", {.effect = 0xB, .param = 9}, {}, {0, 0}}),
                         [](const ::testing::TestParamInfo<JumpCase>& info) { return std::string(info.param.name); });

// E60 on row 1 marks the loop start, and E62 on row 2 jumps back twice, so rows 1 and 2 play three
// times each. The slide on row 2 runs on its 2 later ticks at speed 3, so 3 passes × 2 ticks × 4
// take the channel-1 note from 64 down to 40.
TEST_F(ReplayTest, PatternLoopPlaysThreeTimesAndLaterTicksReadTheLoopedRow) {
    XmModule module = test_module(2, {4}, 3);
    module.cell(0, 0, 1) = {.note = NOTE_C4, .instrument = 1};
    module.cell(0, 1, 0) = {.effect = 0xE, .param = 0x60};
    module.cell(0, 2, 0) = {.effect = 0xE, .param = 0x62};
    module.cell(0, 2, 1) = {.effect = 0xA, .param = 0x04};  // down 4 on each later tick of row 2
    start(module);
    Rows rows;
    // Only row ticks are recorded; every later tick must stay on the row last read.
    while (rows.size() < 8) {
        const bool row_tick = song->tick == 0;
        tick();
        if (row_tick) {
            rows.emplace_back(song->order, song->row);
        } else {
            EXPECT_EQ(song->row, rows.back().second) << "a later tick moved the row";
        }
    }
    EXPECT_EQ(rows, (Rows{{0, 0}, {0, 1}, {0, 2}, {0, 1}, {0, 2}, {0, 1}, {0, 2}, {0, 3}}));
    EXPECT_EQ(channel(1).volume, 64 - 3 * 2 * 4);
}

// The loop start can be row 0 itself; E61 repeats rows 0 and 1 once.
TEST_F(ReplayTest, PatternLoopBackToRowZero) {
    XmModule module = test_module(1, {4}, 2);
    module.cell(0, 0, 0) = {.effect = 0xE, .param = 0x60};
    module.cell(0, 1, 0) = {.effect = 0xE, .param = 0x61};
    start(module);
    EXPECT_EQ(rows_played(5), (Rows{{0, 0}, {0, 1}, {0, 0}, {0, 1}, {0, 2}}));
}

// Each channel keeps its own loop start and count: channel 0 repeats rows 0 and 1 inside each of
// channel 1's three passes over rows 0 to 2, so 3 × 5 rows plus row 3 make 16.
TEST_F(ReplayTest, NestedPatternLoopsCountPerChannel) {
    XmModule module = test_module(2, {4}, 1);
    module.cell(0, 0, 0) = {.effect = 0xE, .param = 0x60};
    module.cell(0, 0, 1) = {.effect = 0xE, .param = 0x60};
    module.cell(0, 1, 0) = {.effect = 0xE, .param = 0x61};  // inner: rows 0-1 twice
    module.cell(0, 2, 1) = {.effect = 0xE, .param = 0x62};  // outer: rows 0-2 three times
    start(module);
    Rows inner_twice = {{0, 0}, {0, 1}, {0, 0}, {0, 1}, {0, 2}};
    Rows expected;
    for (int32_t pass = 0; pass < 3; ++pass) expected.insert(expected.end(), inner_twice.begin(), inner_twice.end());
    expected.emplace_back(0, 3);
    EXPECT_EQ(rows_played(16), expected);
}

// EE2 plays the row 1 + 2 times at speed 6, and the tick counter runs on from 0 to 17 instead of
// restarting every 6 ticks.
TEST_F(ReplayTest, PatternDelayStretchesTheRowToEighteenTicks) {
    XmModule module = test_module(1, {4}, 6);
    module.cell(0, 0, 0) = {.effect = 0xE, .param = 0xE2};
    start(module);
    std::vector<int32_t> ticks;
    do {
        ticks.push_back(song->tick);
        tick();
    } while (song->tick != 0);
    ASSERT_EQ(ticks.size(), 18u);
    for (int32_t i = 0; i < 18; ++i) EXPECT_EQ(ticks[i], i);
    EXPECT_EQ(song->pattern_delay, 0);
    // Six ticks finish row 1, and the next tick reads row 2.
    tick(6);
    EXPECT_EQ(song->tick, 0) << "the next row is back to six ticks";
    tick();
    EXPECT_EQ(song->row, 2);
}

// F00 sets speed 0, after which each tick reads a new row.
TEST_F(ReplayTest, SpeedZeroMakesEveryTickARowTick) {
    XmModule module = test_module(1, {8}, 6);
    module.cell(0, 0, 0) = {.effect = 0xF, .param = 0};
    start(module);
    for (int32_t row = 0; row < 5; ++row) {
        tick();
        EXPECT_EQ(song->row, row);
        EXPECT_EQ(song->tick, 0);
    }
    EXPECT_EQ(song->speed, 0);
}

// Param 31 is taken as a speed and 150 as a tempo; 44100 × 2.5 / 150 = 735 samples a tick. The
// first tick reads row 0, and 31 more finish it and read row 1.
TEST_F(ReplayTest, SpeedAndTempo) {
    XmModule module = test_module(1, {8}, 6);
    module.cell(0, 0, 0) = {.effect = 0xF, .param = 31};
    module.cell(0, 1, 0) = {.effect = 0xF, .param = 150};
    start(module);
    tick();
    EXPECT_EQ(song->speed, 31);
    tick(31);
    EXPECT_EQ(song->bpm, 150);
    EXPECT_EQ(song->samples_per_tick, 735);
    EXPECT_EQ(song->speed, 31);
}

// Set on the loaded song, beyond its two orders; running off the end then restarts at order 0.
TEST_F(ReplayTest, RestartPositionOutsideTheSongStartsItOver) {
    XmModule module = test_module(1, {1, 1}, 1);
    start(module);
    song->restart_position = 7;
    EXPECT_EQ(rows_played(5), (Rows{{0, 0}, {1, 0}, {0, 0}, {1, 0}, {0, 0}}));
}

// Note 100 is note index 99; tick(6) plays row 0, and the next tick reads row 1, which has no
// sample to map to.
TEST_F(ReplayTest, NoteAboveTheSampleMapPlaysTheSilentSample) {
    XmModule module = test_module(1, {4}, 6);
    module.cell(0, 0, 0) = {.note = NOTE_C4, .instrument = 1};
    module.cell(0, 1, 0) = {.note = 100, .instrument = 1};
    start(module);
    tick(6);
    ASSERT_NE(voice(0).sample, nullptr);
    EXPECT_NE(voice(0).sample, &silent_sample);
    tick();
    EXPECT_EQ(channel(0).note_index, 99);
    EXPECT_EQ(voice(0).sample, &silent_sample);
}

}  // namespace
