#include "tests/tools/end_cases.h"

#include "tests/tools/render_fixture.h"

namespace {

constexpr uint8_t EXTENDED = 0xE;
constexpr uint8_t PATTERN_LOOP = 0x60;
constexpr uint8_t PATTERN_DELAY = 0xE0;

XmCell effect(uint8_t command, uint8_t param) { return XmCell{.effect = command, .param = param}; }

// The loud note that square_wave_song puts on channel 0 of row 0, with an effect beside it.
void add_effect(XmCell& cell, uint8_t command, uint8_t param) {
    cell.effect = command;
    cell.param = param;
}

}  // namespace

int64_t SongEndCase::frames() const { return ticks_before_end * frames_per_tick(module.bpm); }

std::vector<SongEndCase> song_end_cases() {
    std::vector<SongEndCase> cases;

    XmModule runs_off = square_wave_song({4, 8}, {0, 1});
    cases.push_back({"RunsOffTheLastOrderToTheStart", runs_off, 12 * 6, 0, 0});

    XmModule restart = square_wave_song({4, 4, 4}, {0, 1, 2});
    restart.restart_position = 1;
    cases.push_back({"RunsOffTheLastOrderToTheRestartPosition", restart, 12 * 6, 1, 0});

    XmModule faster = square_wave_song({4, 8}, {0, 1});
    faster.speed = 3;
    faster.bpm = 150;
    cases.push_back({"RunsOffAtAnotherSpeedAndTempo", faster, 12 * 3, 0, 0});

    XmModule jump = square_wave_song({4, 8}, {0, 1});
    jump.cell(1, 2, 1) = effect(0xB, 1);
    cases.push_back({"JumpsBackToAnEarlierOrder", jump, (4 + 3) * 6, 1, 0});

    // Rows 0..3 three times, then 4..7.
    XmModule loop = square_wave_song({8}, {0});
    loop.cell(0, 0, 1) = effect(EXTENDED, PATTERN_LOOP);
    loop.cell(0, 3, 1) = effect(EXTENDED, PATTERN_LOOP | 2);
    cases.push_back({"PatternLoopIsNotAnEnd", loop, 16 * 6, 0, 0});

    // Channel 1 loops rows 1..2 inside channel 0's loop over rows 0..3: 0 1 2 1 2 3, twice, then 4..7.
    XmModule nested = square_wave_song({8}, {0});
    add_effect(nested.cell(0, 0, 0), EXTENDED, PATTERN_LOOP);
    nested.cell(0, 3, 0) = effect(EXTENDED, PATTERN_LOOP | 1);
    nested.cell(0, 1, 1) = effect(EXTENDED, PATTERN_LOOP);
    nested.cell(0, 2, 1) = effect(EXTENDED, PATTERN_LOOP | 1);
    cases.push_back({"NestedLoopsOnTwoChannelsAreNotAnEnd", nested, 16 * 6, 0, 0});

    // 0 1 0 1 2 3, then the jump goes back to row 0, which the loop's last pass played.
    XmModule loop_then_jump = square_wave_song({8}, {0});
    loop_then_jump.cell(0, 0, 1) = effect(EXTENDED, PATTERN_LOOP);
    loop_then_jump.cell(0, 1, 1) = effect(EXTENDED, PATTERN_LOOP | 1);
    loop_then_jump.cell(0, 3, 1) = effect(0xB, 0);
    cases.push_back({"JumpBackIntoRowsALoopPlayedAgain", loop_then_jump, 6 * 6, 0, 0});

    // The break on the loop's row wins: no loop is taken, and the jump back to row 0 is an end.
    XmModule overridden = square_wave_song({8, 4}, {0, 1});
    overridden.cell(0, 0, 1) = effect(EXTENDED, PATTERN_LOOP);
    overridden.cell(0, 3, 1) = effect(EXTENDED, PATTERN_LOOP | 1);
    overridden.cell(0, 3, 0) = effect(0xD, 0);
    overridden.cell(1, 1, 1) = effect(0xB, 0);
    cases.push_back({"LoopOverriddenByABreakIsNoLoop", overridden, (4 + 2) * 6, 0, 0});

    // Order 0 rows 0..1, then order 1 (the same pattern) from row 4: a row number seen before,
    // but in another order.
    XmModule skip = square_wave_song({8}, {0, 0});
    skip.cell(0, 1, 1) = effect(0xD, 0x04);
    cases.push_back({"BreakIntoTheSamePatternInTheNextOrder", skip, (2 + 4) * 6, 0, 0});

    // The break on row 2 of the only order goes to row 8 of the same order, not played yet.
    XmModule unplayed = square_wave_song({16}, {0});
    unplayed.cell(0, 2, 1) = effect(0xD, 0x08);
    cases.push_back({"BreakFromTheLastOrderToAnUnplayedRow", unplayed, (3 + 8) * 6, 0, 0});

    XmModule back = square_wave_song({8, 8}, {0, 1});
    back.cell(1, 3, 1) = effect(0xD, 0x02);
    cases.push_back({"BreakFromTheLastOrderToAPlayedRow", back, (8 + 4) * 6, 0, 2});

    // Row 1 lasts 6 + 2 × 6 ticks; the extra ticks are not row ticks.
    XmModule delay = square_wave_song({4}, {0});
    delay.cell(0, 1, 1) = effect(EXTENDED, PATTERN_DELAY | 2);
    cases.push_back({"PatternDelayIsNotARowTick", delay, 4 * 6 + 12, 0, 0});

    return cases;
}
