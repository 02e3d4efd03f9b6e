// The transport calls against references worked out here: where a song ends (from tick lengths
// computed in the test, a tick lasting rate × 5 / (bpm × 2) frames rounded down, as set_tempo
// makes it), how long reel_song_measure says it plays, what a seek lands on (the frames of a
// whole render from the start), and the player's and the Song's time, pulled and with a device
// whose position the test moves.
#include <gtest/gtest.h>

#include <reel/reel.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/sound/player_fixture.h"
#include "tests/sound/row_schedule.h"
#include "tests/support/installed_modules.h"
#include "tests/support/memory_stream.h"

namespace {

// Where the play first reaches (order, row); -1 when it never does.
int64_t first_reached(const Schedule& schedule, int32_t rate, int32_t order, int32_t row) {
    int64_t frame = 0;
    for (const PlayedRow& played : schedule) {
        if (played.order == order && played.row == row) return frame;
        frame += row_frames(played, rate);
    }
    return -1;
}

// The row being played at `frame`.
PlayedRow row_at(const Schedule& schedule, int32_t rate, int64_t frame) {
    int64_t start = 0;
    for (const PlayedRow& played : schedule) {
        start += row_frames(played, rate);
        if (frame < start) return played;
    }
    ADD_FAILURE() << "frame " << frame << " is past the schedule";
    return {};
}

// Where the tick that is under way at `frame` ends (`frame` itself when a tick starts there).
int64_t tick_end_at(const Schedule& schedule, int32_t rate, int64_t frame) {
    int64_t start = 0;
    for (const PlayedRow& played : schedule) {
        for (int32_t tick = 0; tick < played.ticks; ++tick) {
            if (start >= frame) return start;
            start += tick_frames(rate, played.bpm);
        }
    }
    return start;
}

// Four channels and one pattern per entry of `rows`; every pattern starts with a note of a
// looping tone on channel 0, so that no stretch is silent. Channels 1 to 3 are for effects.
XmModule tone_module(const std::vector<uint16_t>& rows, const std::vector<uint8_t>& orders) {
    XmModule module;
    module.channels = 4;
    module.orders = orders;
    for (uint16_t count : rows) module.patterns.push_back(XmPattern{.rows = count});
    module.instruments.emplace_back().samples.push_back(XmSample{
        .pcm = tone(400, 40, 9000), .sixteen_bit = true, .loop = XmLoop::forward, .loop_start = 0, .loop_length = 400});
    for (int pattern = 0; pattern < int(rows.size()); ++pattern) {
        module.cell(pattern, 0, 0) = {.note = uint8_t(49 + 3 * pattern), .instrument = 1};
    }
    return module;
}

XmCell effect(uint8_t command, uint8_t param) { return XmCell{.effect = command, .param = param}; }
constexpr uint8_t SET_SPEED_OR_TEMPO = 0xF;  // below 0x20 ticks per row, from 0x20 BPM
constexpr uint8_t POSITION_JUMP = 0xB;
constexpr uint8_t PATTERN_BREAK = 0xD;
constexpr uint8_t PATTERN_LOOP = 0xE;  // param 0x60 | count

// A module whose end is known: the rows its first play reaches before it goes back to a row
// already played, and the rows of each later play of its loop point's part.
struct EndCase {
    std::string name;
    XmModule module;
    Schedule first_play;
    Schedule loop_play;
    int32_t loop_order;
    int32_t loop_row;

    // The rows that `plays` plays reach (reel_end_rule's plays).
    Schedule schedule(int32_t plays) const {
        Schedule rows = first_play;
        for (int32_t play = 1; play < plays; ++play) rows.insert(rows.end(), loop_play.begin(), loop_play.end());
        return rows;
    }
};

std::vector<EndCase> end_cases() {
    std::vector<EndCase> cases;
    {
        // Speed and tempo change along the play; row 0 sets both, so every play is alike. The
        // song runs off its last order to the first row: it does not loop.
        XmModule module = tone_module({8, 4}, {0, 1});
        module.cell(0, 0, 1) = effect(SET_SPEED_OR_TEMPO, 6);
        module.cell(0, 0, 2) = effect(SET_SPEED_OR_TEMPO, 125);
        module.cell(0, 2, 1) = effect(SET_SPEED_OR_TEMPO, 3);
        module.cell(0, 4, 2) = effect(SET_SPEED_OR_TEMPO, 150);
        module.cell(1, 1, 1) = effect(SET_SPEED_OR_TEMPO, 10);
        Schedule play;
        add_rows(play, 0, 0, 1, 6, 125);
        add_rows(play, 0, 2, 3, 3, 125);
        add_rows(play, 0, 4, 7, 3, 150);
        add_rows(play, 1, 0, 0, 3, 150);
        add_rows(play, 1, 1, 3, 10, 150);
        cases.push_back({"SpeedAndTempoChanges", module, play, play, -1, -1});
    }
    {
        // Order 0 breaks into row 5 of order 1; order 2 sets 128 BPM (ticks of 861.33 frames at
        // 44,100 Hz) and jumps back to order 1, whose rows 0 to 4 are new and row 5 is not.
        XmModule module = tone_module({8, 8, 8}, {0, 1, 2});
        module.cell(0, 3, 1) = effect(PATTERN_BREAK, 0x05);
        module.cell(2, 0, 2) = effect(SET_SPEED_OR_TEMPO, 128);
        module.cell(2, 1, 1) = effect(POSITION_JUMP, 1);
        Schedule first;
        add_rows(first, 0, 0, 3, 6, 125);
        add_rows(first, 1, 5, 7, 6, 125);
        add_rows(first, 2, 0, 1, 6, 128);
        add_rows(first, 1, 0, 4, 6, 128);
        Schedule loop;
        add_rows(loop, 1, 5, 7, 6, 128);
        add_rows(loop, 2, 0, 1, 6, 128);
        add_rows(loop, 1, 0, 4, 6, 128);
        cases.push_back({"BreakAndJumpBackToALaterRow", module, first, loop, 1, 5});
    }
    {
        // Runs off its last order to the restart position, order 1; order 2 loops its rows 0 and
        // 1 three times (a pattern loop is no end) and then slows to speed 3.
        XmModule module = tone_module({4, 4, 4}, {0, 1, 2});
        module.bpm = 90;
        module.restart_position = 1;
        module.cell(1, 0, 1) = effect(SET_SPEED_OR_TEMPO, 5);
        module.cell(2, 0, 3) = effect(PATTERN_LOOP, 0x60);
        module.cell(2, 1, 3) = effect(PATTERN_LOOP, 0x62);
        module.cell(2, 2, 1) = effect(SET_SPEED_OR_TEMPO, 3);
        Schedule loop;
        add_rows(loop, 1, 0, 3, 5, 90);
        for (int pass = 0; pass < 3; ++pass) add_rows(loop, 2, 0, 1, 5, 90);
        add_rows(loop, 2, 2, 3, 3, 90);
        Schedule first;
        add_rows(first, 0, 0, 3, 6, 90);
        first.insert(first.end(), loop.begin(), loop.end());
        cases.push_back({"RestartPositionAndAPatternLoop", module, first, loop, 1, 0});
    }
    return cases;
}

const EndCase& end_case(const std::string& name) {
    static const std::vector<EndCase> cases = end_cases();
    for (const EndCase& c : cases) {
        if (c.name == name) return c;
    }
    throw std::invalid_argument(name);
}

reel_end_rule plays_rule(int32_t plays) { return reel_end_rule{sizeof(reel_end_rule), plays, 0}; }
reel_end_rule frame_limit_rule(int64_t frames, int32_t plays = 0) {
    return reel_end_rule{sizeof(reel_end_rule), plays, frames};
}

// Everything `player` renders until it returns 0, in calls of `chunk` frames; at most
// `limit` frames. Every call but the last two must return `chunk`; the one before the 0 may
// return fewer.
std::vector<int16_t> render_to_end(reel_player* player, int32_t chunk = 1000, int64_t limit = 20'000'000) {
    std::vector<int16_t> out;
    std::vector<int16_t> buffer(2 * size_t(chunk));
    bool short_call = false;
    while (int64_t(out.size()) / 2 < limit) {
        const int32_t count = reel_player_render(player, buffer.data(), chunk);
        EXPECT_GE(count, 0);
        if (count <= 0) break;
        EXPECT_FALSE(short_call) << "frames after a short call";
        short_call = count < chunk;
        out.insert(out.end(), buffer.begin(), buffer.begin() + 2 * count);
    }
    EXPECT_LT(int64_t(out.size()) / 2, limit) << "no end";
    std::vector<int16_t> none(2);
    EXPECT_EQ(reel_player_render(player, none.data(), 1), 0) << "a render after the end";
    return out;
}

int64_t frames_of(const std::vector<int16_t>& values) { return int64_t(values.size()) / 2; }

std::vector<int16_t> slice(const std::vector<int16_t>& values, int64_t first_frame, int64_t frames) {
    first_frame = std::min(first_frame, frames_of(values));
    frames = std::min(frames, frames_of(values) - first_frame);
    return {values.begin() + 2 * first_frame, values.begin() + 2 * (first_frame + frames)};
}

bool silent(const std::vector<int16_t>& values) {
    return std::all_of(values.begin(), values.end(), [](int16_t v) { return v == 0; });
}

reel_end_state end_state_of(const reel_song* song) {
    reel_end_state state{};
    EXPECT_EQ(reel_song_get_end_state(song, &state), REEL_OK);
    return state;
}

reel_song_time song_time_of(const reel_song* song) {
    reel_song_time time{sizeof(reel_song_time), -7, -7, -7, -7};
    EXPECT_EQ(reel_song_get_time(song, &time), REEL_OK);
    return time;
}

reel_player_time player_time_of(const reel_player* player) {
    reel_player_time time{sizeof(reel_player_time), -7, -7, -7};
    EXPECT_EQ(reel_player_get_time(player, &time), REEL_OK);
    return time;
}

reel_song_length measure(const reel_song* song, int32_t rate, const reel_end_rule& rule, int32_t start_order = 0) {
    reel_song_length length{-7, true, -7, -7};
    EXPECT_EQ(reel_song_measure(song, rate, start_order, &rule, &length), REEL_OK);
    return length;
}

// A play of `song` by `rule` in a player of its own at `rate`, pulled `chunk` frames a call,
// renders `end_frame` frames, where its end state says it ended.
void expect_play_ends_at(reel_song* song, const reel_end_rule& rule, int32_t rate, int32_t chunk, int64_t end_frame) {
    ASSERT_EQ(reel_song_set_end_rule(song, &rule), REEL_OK);
    PlayerPtr player = open_pull_player(rate);
    ASSERT_EQ(reel_player_play(player.get(), song), REEL_OK);
    EXPECT_EQ(frames_of(render_to_end(player.get(), chunk)), end_frame);
    EXPECT_EQ(end_state_of(song).end_frame, end_frame);
}

// ---- Ends ------------------------------------------------------------------------------------

struct EndParam {
    EndCase end;
    int32_t rate;
};

void PrintTo(const EndParam& p, std::ostream* out) { *out << p.end.name << " at " << p.rate << " Hz"; }

std::vector<EndParam> end_params() {
    std::vector<EndParam> params;
    for (const EndCase& c : end_cases()) {
        for (int32_t rate : {44100, 48000, 22050}) params.push_back({c, rate});
    }
    return params;
}

class SongEnd : public ::testing::TestWithParam<EndParam> {
protected:
    const EndCase& end() const { return GetParam().end; }
    int32_t rate() const { return GetParam().rate; }
    SongPtr load() const {
        SongPtr song = load_module(end().module);
        EXPECT_TRUE(song);
        return song;
    }
};

TEST_P(SongEnd, PlayOnceRendersUpToTheFirstFrameOfTheEndingTick) {
    const int64_t end_frame = schedule_frames(end().schedule(1), rate());
    SongPtr song = load();
    const reel_end_rule once = plays_rule(1);
    ASSERT_EQ(reel_song_set_end_rule(song.get(), &once), REEL_OK);
    PlayerPtr player = open_pull_player(rate());
    ASSERT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);
    const std::vector<int16_t> once_frames = render_to_end(player.get());
    EXPECT_EQ(frames_of(once_frames), end_frame);

    const reel_end_state state = end_state_of(song.get());
    EXPECT_TRUE(state.ended);
    EXPECT_FALSE(state.endless);
    EXPECT_FALSE(state.failed);
    EXPECT_EQ(state.end_frame, end_frame);
    EXPECT_EQ(state.loop_order, end().loop_order);
    EXPECT_EQ(state.loop_row, end().loop_row);
    const reel_player_time player_time = player_time_of(player.get());
    EXPECT_EQ(player_time.rendered, end_frame);
    EXPECT_EQ(player_time.heard, end_frame);
    EXPECT_EQ(player_time.end, end_frame);
    EXPECT_EQ(song_time_of(song.get()).frames, end_frame);

    // Up to its end the play is the looping one's.
    const std::vector<int16_t> looping =
        render_alone(write_xm(end().module), int32_t(end_frame + 3 * reel_block_frames(rate())), rate());
    EXPECT_TRUE(slice(looping, 0, end_frame) == once_frames);
}

TEST_P(SongEnd, MeasureGivesTheFramesAPlayRendersForEachCountOfPlays) {
    SongPtr song = load();
    for (int32_t plays : {1, 2, 3}) {
        SCOPED_TRACE(plays);
        const int64_t end_frame = schedule_frames(end().schedule(plays), rate());
        const reel_end_rule rule = plays_rule(plays);
        const reel_song_length length = measure(song.get(), rate(), rule);
        EXPECT_EQ(length.frames, end_frame);
        EXPECT_FALSE(length.endless);
        EXPECT_EQ(length.loop_order, end().loop_order);
        EXPECT_EQ(length.loop_row, end().loop_row);
        expect_play_ends_at(song.get(), rule, rate(), 777, end_frame);
    }
}

// A frame limit ends the song at its first tick that starts at or after the limit, and wins
// over a count of plays that would end it later or earlier.
TEST_P(SongEnd, AFrameLimitEndsAtTheFirstTickFromIt) {
    const Schedule rows = end().schedule(3);
    std::vector<int64_t> tick_starts{0};
    for (const PlayedRow& row : rows) {
        for (int32_t tick = 0; tick < row.ticks; ++tick) {
            tick_starts.push_back(tick_starts.back() + tick_frames(rate(), row.bpm));
        }
    }
    const auto first_tick_from = [&](int64_t limit) {
        return *std::lower_bound(tick_starts.begin(), tick_starts.end(), limit);
    };
    const int64_t once = schedule_frames(end().schedule(1), rate());
    SongPtr song = load();
    struct Case {
        int64_t limit;
        int32_t plays;
    };
    for (Case c : {Case{1, 0}, Case{tick_starts[9], 0}, Case{tick_starts[9] + 1, 0}, Case{tick_starts[9] - 1, 1},
                   Case{once / 2, 0}, Case{once + 1, 1}, Case{once + tick_starts[40], 2}}) {
        SCOPED_TRACE(::testing::Message() << "limit " << c.limit << ", plays " << c.plays);
        const int64_t end_frame = first_tick_from(c.limit);
        const reel_end_rule rule = frame_limit_rule(c.limit, c.plays);
        EXPECT_EQ(measure(song.get(), rate(), rule).frames, end_frame);
        expect_play_ends_at(song.get(), rule, rate(), 4096, end_frame);
    }
}

// Measuring a Song that plays runs a play of its own: the Song's output is that of a render
// without the measure.
TEST_P(SongEnd, MeasuringAPlayingSongLeavesItsOutputAlone) {
    const int32_t block = reel_block_frames(rate());
    const int32_t frames = int32_t(schedule_frames(end().schedule(2), rate()));
    const std::vector<int16_t> straight = render_alone(write_xm(end().module), frames, rate());
    SongPtr song = load();
    PlayerPtr player = open_pull_player(rate());
    ASSERT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);
    std::vector<int16_t> measured = render(player.get(), 7 * block + 5);
    const reel_position before = [&] {
        reel_position position{};
        EXPECT_EQ(reel_song_get_position(song.get(), &position), REEL_OK);
        return position;
    }();
    const reel_song_time time_before = song_time_of(song.get());
    EXPECT_EQ(measure(song.get(), rate(), plays_rule(1)).frames, schedule_frames(end().schedule(1), rate()));
    EXPECT_GT(measure(song.get(), REEL_MAX_RATE, plays_rule(2), 1).frames, 0);
    reel_position after{};
    ASSERT_EQ(reel_song_get_position(song.get(), &after), REEL_OK);
    EXPECT_EQ(after.order, before.order);
    EXPECT_EQ(after.row, before.row);
    EXPECT_EQ(after.speed, before.speed);
    EXPECT_EQ(after.bpm, before.bpm);
    EXPECT_EQ(song_time_of(song.get()).frames, time_before.frames);
    EXPECT_FALSE(end_state_of(song.get()).ended);
    const std::vector<int16_t> rest = render(player.get(), frames - (7 * block + 5));
    measured.insert(measured.end(), rest.begin(), rest.end());
    EXPECT_TRUE(measured == straight);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SongEnd, ::testing::ValuesIn(end_params()),
                         [](const auto& info) { return info.param.end.name + "At" + std::to_string(info.param.rate); });

// Measured from another order: the song starts at row 0 of that order, as a play moved there
// before its first tick does. It ends going back to that row, the first it played: no loop.
TEST(SongEndFromAnOrder, MeasureAndRenderAgree) {
    const EndCase& c = end_case("BreakAndJumpBackToALaterRow");
    Schedule rows;
    add_rows(rows, 1, 0, 7, 6, 125);
    add_rows(rows, 2, 0, 1, 6, 128);
    const int64_t end_frame = schedule_frames(rows, 44100);
    SongPtr song = load_module(c.module);
    const reel_song_length length = measure(song.get(), 44100, plays_rule(1), 1);
    EXPECT_EQ(length.frames, end_frame);
    EXPECT_EQ(length.loop_order, -1);
    EXPECT_EQ(length.loop_row, -1);
    const reel_end_rule once = plays_rule(1);
    ASSERT_EQ(reel_song_set_end_rule(song.get(), &once), REEL_OK);
    PlayerPtr player = open_pull_player();
    ASSERT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);
    ASSERT_EQ(reel_song_set_position(song.get(), 1, 0), REEL_OK);
    EXPECT_EQ(frames_of(render_to_end(player.get())), end_frame);
}

// The rule is the Song's: set before it is in any player, it watches every play and every
// player the Song starts in; null takes it away.
TEST(EndRule, StaysWithTheSongAcrossStartsAndPlayers) {
    const EndCase& c = end_case("BreakAndJumpBackToALaterRow");
    const int64_t end_frame = schedule_frames(c.schedule(1), 44100);
    SongPtr song = load_module(c.module);
    const reel_end_rule once = plays_rule(1);
    ASSERT_EQ(reel_song_set_end_rule(song.get(), &once), REEL_OK);
    PlayerPtr player = open_pull_player();
    ASSERT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);
    const std::vector<int16_t> first = render_to_end(player.get());
    EXPECT_EQ(frames_of(first), end_frame);
    ASSERT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);
    EXPECT_TRUE(render_to_end(player.get(), 333) == first) << "started over";
    ASSERT_EQ(reel_song_stop(song.get()), REEL_OK);
    PlayerPtr other = open_pull_player();
    ASSERT_EQ(reel_player_play(other.get(), song.get()), REEL_OK);
    EXPECT_TRUE(render_to_end(other.get(), 5000) == first) << "in another player";

    ASSERT_EQ(reel_song_set_end_rule(song.get(), nullptr), REEL_OK);
    ASSERT_EQ(reel_player_play(other.get(), song.get()), REEL_OK);
    const std::vector<int16_t> looping = render(other.get(), int32_t(3 * end_frame));
    EXPECT_TRUE(slice(looping, 0, end_frame) == first);
    EXPECT_FALSE(end_state_of(song.get()).ended);
    EXPECT_EQ(player_time_of(other.get()).end, -1);
}

// A rule set on a started Song watches its play from its next tick: rows played before are not
// known to it. Set inside row 1 (between ticks), it first sees row 2, and ends when the next play
// comes back to row 2.
TEST(EndRule, SetOnAStartedSongEndsItByTheNewRule) {
    const EndCase& c = end_case("SpeedAndTempoChanges");
    SongPtr song = load_module(c.module);
    PlayerPtr player = open_pull_player();
    ASSERT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);
    render(player.get(), 10 * 884);
    const reel_end_rule once = plays_rule(1);
    ASSERT_EQ(reel_song_set_end_rule(song.get(), &once), REEL_OK);
    const int64_t rest = frames_of(render_to_end(player.get()));
    const Schedule rows = c.schedule(2);
    ASSERT_EQ(row_at(rows, 44100, 10 * 884).row, 1);
    EXPECT_EQ(10 * 884 + rest, schedule_frames(c.schedule(1), 44100) + first_reached(rows, 44100, 0, 2));
}

// After every Song has ended, a start or a seek is heard at once: the rest of the block in which
// the last one ended is dropped. Stopping the ended Song gives silence, frames in full.
TEST(AfterTheEnd, AStartOrASeekSoundsAtOnceAndAStopGivesSilence) {
    const EndCase& c = end_case("BreakAndJumpBackToALaterRow");
    const int64_t end_frame = schedule_frames(c.schedule(1), 44100);
    const int32_t block = reel_block_frames(44100);
    ASSERT_NE(end_frame % block, 0) << "the end must fall inside a block";
    SongPtr song = load_module(c.module);
    const reel_end_rule once = plays_rule(1);
    ASSERT_EQ(reel_song_set_end_rule(song.get(), &once), REEL_OK);
    PlayerPtr player = open_pull_player();
    ASSERT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);
    const std::vector<int16_t> first = render_to_end(player.get());
    ASSERT_EQ(frames_of(first), end_frame);

    // Each new end is the player's end, not the one before it.
    const auto expect_end_where_the_output_stands = [&] {
        const reel_player_time time = player_time_of(player.get());
        EXPECT_EQ(time.end, time.rendered);
    };
    expect_end_where_the_output_stands();
    ASSERT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);
    EXPECT_TRUE(render(player.get(), 3 * block) == slice(first, 0, 3 * block));
    render_to_end(player.get());
    expect_end_where_the_output_stands();

    const int64_t sought = 5 * block;
    ASSERT_EQ(reel_song_seek(song.get(), sought), REEL_OK);
    EXPECT_TRUE(render(player.get(), 2 * block) == slice(first, sought, 2 * block));
    EXPECT_EQ(frames_of(render_to_end(player.get())), end_frame - sought - 2 * block);
    expect_end_where_the_output_stands();
    // An ended Song given a rule of two plays goes on, and ends again later.
    const reel_end_rule twice = plays_rule(2);
    ASSERT_EQ(reel_song_set_end_rule(song.get(), &twice), REEL_OK);
    EXPECT_GT(frames_of(render_to_end(player.get())), 0);
    expect_end_where_the_output_stands();

    ASSERT_EQ(reel_song_stop(song.get()), REEL_OK);
    std::vector<int16_t> quiet(2 * size_t(block) + 2, 1);
    EXPECT_EQ(reel_player_render(player.get(), quiet.data(), block + 1), block + 1);
    EXPECT_TRUE(silent(quiet));
    EXPECT_EQ(player_time_of(player.get()).end, -1) << "no Song started";
}

// A Song whose play is shorter than a block ends in the first block after its start: the
// player's end is then that block's, not the one of the play before.
TEST(AfterTheEnd, ASongEndingInTheFirstBlockAfterItsStartMovesThePlayersEnd) {
    XmModule module = tone_module({1}, {0});
    // One tick at 255 BPM: 470 frames at 48,000 Hz, where a block has 960.
    module.cell(0, 0, 1) = effect(SET_SPEED_OR_TEMPO, 1);
    module.cell(0, 0, 2) = effect(SET_SPEED_OR_TEMPO, 255);
    SongPtr song = load_module(module);
    const reel_end_rule once = plays_rule(1);
    ASSERT_EQ(reel_song_set_end_rule(song.get(), &once), REEL_OK);
    PlayerPtr player = open_pull_player(48000);
    for (int play = 1; play <= 3; ++play) {
        ASSERT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);
        EXPECT_EQ(frames_of(render_to_end(player.get(), 100)), 470) << "play " << play;
        const reel_player_time time = player_time_of(player.get());
        EXPECT_EQ(time.end, time.rendered) << "play " << play;
        EXPECT_EQ(time.rendered, 470 * play);
    }
}

// A Song that ends beside another goes silent from its ending tick; the other plays on exactly
// as alone, on voices of its own, and the render gives every frame asked for.
TEST(AfterTheEnd, ASongEndingBesideAnotherGoesSilentAndTheOtherPlaysOn) {
    const EndCase& c = end_case("SpeedAndTempoChanges");
    const int64_t end_frame = schedule_frames(c.schedule(1), 44100);
    const int32_t frames = int32_t(end_frame + 30 * 884);
    const std::vector<uint8_t> other_module = write_xm(busy_module(4, 97, 2));
    const std::vector<int16_t> ending_alone = render_alone(write_xm(c.module), frames);
    const std::vector<int16_t> other_alone = render_alone(other_module, frames);

    SongPtr ending = load_module(c.module);
    SongPtr other = load_song_from_memory(other_module);
    const reel_end_rule once = plays_rule(1);
    ASSERT_EQ(reel_song_set_end_rule(ending.get(), &once), REEL_OK);
    PlayerPtr player = open_pull_player();
    ASSERT_EQ(reel_player_play(player.get(), ending.get()), REEL_OK);
    ASSERT_EQ(reel_player_play(player.get(), other.get()), REEL_OK);
    const std::vector<int16_t> together = render(player.get(), frames);

    for (size_t i = 0; i < size_t(2 * end_frame); ++i) {
        const int32_t sum = std::clamp(int32_t(ending_alone[i]) + other_alone[i], INT16_MIN, INT16_MAX);
        ASSERT_NEAR(together[i], sum, 1) << "value " << i << ", before the end";
    }
    EXPECT_TRUE(slice(together, end_frame, frames) == slice(other_alone, end_frame, frames));
    EXPECT_TRUE(end_state_of(ending.get()).ended);
    EXPECT_EQ(end_state_of(ending.get()).end_frame, end_frame);
    EXPECT_FALSE(end_state_of(other.get()).ended);
    EXPECT_EQ(player_time_of(player.get()).end, -1) << "one Song plays on";
    EXPECT_EQ(song_time_of(ending.get()).frames, end_frame);
    EXPECT_EQ(song_time_of(other.get()).frames, (frames + 883) / 884 * 884) << "whole blocks mixed";
}

// A paused Song keeps its time and stays ended when resumed after its end.
TEST(AfterTheEnd, AnEndedSongResumedStaysEnded) {
    const EndCase& c = end_case("SpeedAndTempoChanges");
    SongPtr song = load_module(c.module);
    const reel_end_rule once = plays_rule(1);
    ASSERT_EQ(reel_song_set_end_rule(song.get(), &once), REEL_OK);
    PlayerPtr player = open_pull_player();
    ASSERT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);
    render_to_end(player.get());
    ASSERT_EQ(reel_song_pause(song.get(), true), REEL_OK);
    ASSERT_EQ(reel_song_pause(song.get(), false), REEL_OK);
    std::vector<int16_t> none(2 * 884);
    EXPECT_EQ(reel_player_render(player.get(), none.data(), 884), 0);
    EXPECT_TRUE(end_state_of(song.get()).ended);
}

// ---- Time ------------------------------------------------------------------------------------

// The Song's time counts mixed frames, stands while it is paused, and is set by a seek and by a
// move to a row: to where a play from the start first reaches that row, from the tick at which
// the move happens; a row such a play never reaches leaves it counting on.
TEST(SongTime, FollowsTheFramesPausesSeeksAndMovesToARow) {
    const EndCase& c = end_case("BreakAndJumpBackToALaterRow");
    const Schedule rows = c.schedule(1);
    const int32_t block = reel_block_frames(44100);
    SongPtr song = load_module(c.module);
    reel_song_time time = song_time_of(song.get());
    EXPECT_EQ(time.frames, 0) << "never started";
    EXPECT_EQ(time.heard_order, -1);

    PlayerPtr player = open_pull_player();
    ASSERT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);
    render(player.get(), 6 * block);
    time = song_time_of(song.get());
    EXPECT_EQ(time.frames, 6 * block);
    EXPECT_EQ(time.heard_frames, 6 * block) << "a pulled player's output is heard as it is handed out";

    ASSERT_EQ(reel_song_pause(song.get(), true), REEL_OK);
    render(player.get(), 4 * block);
    EXPECT_EQ(song_time_of(song.get()).frames, 6 * block);
    ASSERT_EQ(reel_song_pause(song.get(), false), REEL_OK);
    render(player.get(), 4 * block);
    const int64_t at = 10 * block;
    EXPECT_EQ(song_time_of(song.get()).frames, at);

    // Order 1 row 2 is first reached after the jump back from order 2.
    const int64_t reached = first_reached(rows, 44100, 1, 2);
    ASSERT_GT(reached, at);
    ASSERT_EQ(reel_song_set_position(song.get(), 1, 2), REEL_OK);
    render(player.get(), block);
    const int64_t jump = tick_end_at(rows, 44100, at);
    EXPECT_EQ(song_time_of(song.get()).frames, reached + (at + block - jump));
    reel_position position{};
    ASSERT_EQ(reel_song_get_position(song.get(), &position), REEL_OK);
    EXPECT_EQ(position.order, 1);
    EXPECT_EQ(position.row, 2);

    // Order 0's rows from 4 on are skipped by its break.
    const int64_t before = song_time_of(song.get()).frames;
    ASSERT_EQ(reel_song_set_position(song.get(), 0, 6), REEL_OK);
    render(player.get(), block);
    EXPECT_EQ(song_time_of(song.get()).frames, before + block);

    ASSERT_EQ(reel_song_seek(song.get(), 3 * block + 1), REEL_OK);
    render(player.get(), block);
    EXPECT_EQ(song_time_of(song.get()).frames, 5 * block);
}

// A move to a row forgets the rows played: the song plays on from there as from its start and
// ends where a play from there ends (row 0 sets the speed and tempo, so the play is as the first).
TEST(SongTime, AMoveToTheFirstRowPlaysTheWholeSongAgainToItsEnd) {
    const EndCase& c = end_case("SpeedAndTempoChanges");
    const Schedule rows = c.schedule(1);
    const int64_t end_frame = schedule_frames(rows, 44100);
    const int32_t block = reel_block_frames(44100);
    SongPtr song = load_module(c.module);
    const reel_end_rule once = plays_rule(1);
    ASSERT_EQ(reel_song_set_end_rule(song.get(), &once), REEL_OK);
    PlayerPtr player = open_pull_player();
    ASSERT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);
    // Into order 1, past the rows of order 0 that the play goes through again.
    const int64_t at = first_reached(rows, 44100, 1, 2) / block * block;
    render(player.get(), int32_t(at));
    ASSERT_EQ(reel_song_set_position(song.get(), 0, 0), REEL_OK);
    const int64_t jump = tick_end_at(rows, 44100, at);
    EXPECT_EQ(at + frames_of(render_to_end(player.get())), jump + end_frame);
    EXPECT_EQ(song_time_of(song.get()).frames, end_frame);
    const reel_end_state state = end_state_of(song.get());
    EXPECT_TRUE(state.ended);
    EXPECT_EQ(state.loop_order, -1);
}

// A pulled player's time: frames handed out, heard as they are handed out, and the end of its
// last Song in the player's frames. A Song starts at the next block.
TEST(PlayerTime, APulledPlayerCountsWhatItHandsOut) {
    const EndCase& c = end_case("RestartPositionAndAPatternLoop");
    const int64_t end_frame = schedule_frames(c.schedule(1), 44100);
    const int32_t block = reel_block_frames(44100);
    PlayerPtr player = open_pull_player();
    reel_player_time time = player_time_of(player.get());
    EXPECT_EQ(time.rendered, 0);
    EXPECT_EQ(time.heard, 0);
    EXPECT_EQ(time.end, -1) << "no Song started";
    render(player.get(), 3 * block + 100);
    time = player_time_of(player.get());
    EXPECT_EQ(time.rendered, 3 * block + 100);
    EXPECT_EQ(time.heard, 3 * block + 100);
    EXPECT_EQ(time.end, -1);

    SongPtr song = load_module(c.module);
    const reel_end_rule once = plays_rule(1);
    ASSERT_EQ(reel_song_set_end_rule(song.get(), &once), REEL_OK);
    ASSERT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);
    const std::vector<int16_t> rest = render_to_end(player.get(), 1500);
    EXPECT_TRUE(silent(slice(rest, 0, block - 100))) << "the block mixed before the start";
    time = player_time_of(player.get());
    EXPECT_EQ(time.rendered, 4 * block + end_frame);
    EXPECT_EQ(time.heard, time.rendered);
    EXPECT_EQ(time.end, 4 * block + end_frame);

    // A reopen starts the player's frames again; its Song has ended before them, so they end at
    // once.
    const reel_player_options options = reel_player_default_options(22050);
    ASSERT_EQ(reel_player_reopen(player.get(), &options), REEL_OK);
    time = player_time_of(player.get());
    EXPECT_EQ(time.rendered, 0);
    EXPECT_EQ(time.end, 0);
    std::vector<int16_t> frames(2 * 100);
    EXPECT_EQ(reel_player_render(player.get(), frames.data(), 100), 0);
}

// With a device: `heard` is the device's position, the Song's heard frames and the row shown
// lag its mixed frames by what is in the ring, and the player's end is set once the Song has
// ended, in the player's frames.
TEST(PlayerTime, AThreadedPlayerHearsWhatTheDevicePlayed) {
    const EndCase& c = end_case("BreakAndJumpBackToALaterRow");
    const Schedule rows = c.schedule(1);
    const int64_t end_frame = schedule_frames(rows, 44100);
    const int32_t block = reel_block_frames(44100);
    TestDevice device;
    PlayerPtr player = open_threaded_player(device);
    ASSERT_TRUE(player);
    const int64_t ring_frames = device.ring_bytes / 4;
    SongPtr song = load_module(c.module);
    const reel_end_rule once = plays_rule(1);
    ASSERT_EQ(reel_song_set_end_rule(song.get(), &once), REEL_OK);
    ASSERT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);

    int64_t played = block / 2;  // the device's frames: always inside a block
    int64_t song_start = -1;     // the player's frame at which the Song started
    int64_t last_end = -1;
    int checks_while_heard = 0;
    for (int step = 0; step < 400 && last_end < 0; ++step) {
        device.played = uint64_t(played) * 4;
        ASSERT_EQ(reel_player_wait_for_mixing(player.get()), REEL_OK);
        const reel_player_time player_time = player_time_of(player.get());
        const reel_song_time song_time = song_time_of(song.get());
        ASSERT_EQ(player_time.heard, played);
        if (player_time.rendered > 0) {  // the device plays the silent ring first
            ASSERT_GE(player_time.rendered, player_time.heard);
            ASSERT_LE(player_time.rendered - player_time.heard, ring_frames);
        }
        if (song_time.frames > 0 && song_time.frames < end_frame) {
            if (song_start < 0) song_start = player_time.rendered - song_time.frames;
            ASSERT_EQ(player_time.rendered - song_time.frames, song_start) << "step " << step;
            ASSERT_EQ(player_time.end, -1);
        }
        if (song_start >= 0 && played > song_start && song_time.frames < end_frame) {
            ASSERT_EQ(song_time.heard_frames, played - song_start);
            ASSERT_EQ(song_time.frames - song_time.heard_frames, player_time.rendered - player_time.heard);
            const PlayedRow shown = row_at(rows, 44100, song_time.heard_frames / block * block);
            ASSERT_EQ(song_time.heard_order, shown.order) << "heard frame " << song_time.heard_frames;
            ASSERT_EQ(song_time.heard_row, shown.row) << "heard frame " << song_time.heard_frames;
            ++checks_while_heard;
        }
        last_end = player_time.end;
        played += block;
    }
    ASSERT_GE(song_start, 0);
    EXPECT_GT(checks_while_heard, 10);
    EXPECT_EQ(last_end, song_start + end_frame);
    EXPECT_EQ(song_time_of(song.get()).frames, end_frame);
    EXPECT_TRUE(end_state_of(song.get()).ended);
}

// ---- Seeks -----------------------------------------------------------------------------------

// From a seek to a block boundary, or to just after one (which lands on the next), the Song gives
// the frames of a render from its start; a seek beyond its end leaves it ended.
void check_seeks(reel_song* song, int32_t rate, const std::vector<int16_t>& whole, int seek_count, int window_blocks) {
    const int32_t block = reel_block_frames(rate);
    const int64_t length = frames_of(whole);
    const int64_t blocks = (length + block - 1) / block;
    PlayerPtr player = open_pull_player(rate);
    ASSERT_EQ(reel_player_play(player.get(), song), REEL_OK);
    std::vector<int64_t> targets;
    for (int k = 0; k < seek_count; ++k) targets.push_back(blocks * k / seek_count * block);
    targets.push_back((blocks - 1) * block);      // into the block the song ends in
    targets.push_back(3 * block + 1);             // just after a boundary: the next one
    targets.push_back((blocks / 2) * block - 1);  // just before one: that one
    for (const int64_t target : targets) {
        SCOPED_TRACE(::testing::Message() << "seek to " << target);
        ASSERT_EQ(reel_song_seek(song, target), REEL_OK);
        const int64_t landed = (target + block - 1) / block * block;
        EXPECT_EQ(song_time_of(song).frames, landed);
        const std::vector<int16_t> expected = slice(whole, landed, int64_t(window_blocks) * block);
        std::vector<int16_t> got(size_t(2) * window_blocks * block);
        const int32_t count = reel_player_render(player.get(), got.data(), window_blocks * block);
        ASSERT_EQ(count, frames_of(expected));
        got.resize(2 * size_t(count));
        ASSERT_TRUE(got == expected);
    }
    ASSERT_EQ(reel_song_seek(song, length + 10 * block), REEL_OK);
    std::vector<int16_t> none(2 * size_t(block));
    EXPECT_EQ(reel_player_render(player.get(), none.data(), block), 0) << "beyond the end";
    EXPECT_TRUE(end_state_of(song).ended);
    // The Song ended inside the seek, outside any block: the output ends where it stands.
    const reel_player_time time = player_time_of(player.get());
    EXPECT_EQ(time.end, time.rendered);
}

TEST(Seek, FixturesGiveTheFramesOfAWholeRender) {
    for (const EndCase& c : end_cases()) {
        for (int32_t rate : {44100, 22050}) {
            SCOPED_TRACE(::testing::Message() << c.name << " at " << rate);
            SongPtr song = load_module(c.module);
            const reel_end_rule twice = plays_rule(2);
            ASSERT_EQ(reel_song_set_end_rule(song.get(), &twice), REEL_OK);
            PlayerPtr player = open_pull_player(rate);
            ASSERT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);
            const std::vector<int16_t> whole = render_to_end(player.get());
            ASSERT_EQ(frames_of(whole), schedule_frames(c.schedule(2), rate));
            ASSERT_EQ(reel_song_stop(song.get()), REEL_OK);
            check_seeks(song.get(), rate, whole, 12, 3);
        }
    }
}

// A seek takes effect from the next block, as every control call does: what is left of the
// block already mixed comes first.
TEST(Seek, FramesAlreadyMixedComeFirst) {
    const std::vector<uint8_t> bytes = write_xm(busy_module(4, 125, 5));
    const int32_t block = reel_block_frames(44100);
    const std::vector<int16_t> whole = render_alone(bytes, 40 * block);
    SongPtr song = load_song_from_memory(bytes);
    PlayerPtr player = open_pull_player();
    ASSERT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);
    std::vector<int16_t> got = render(player.get(), 2 * block + 300);
    ASSERT_EQ(reel_song_seek(song.get(), 20 * block), REEL_OK);
    const std::vector<int16_t> rest = render(player.get(), 5 * block - 300);
    got.insert(got.end(), rest.begin(), rest.end());
    std::vector<int16_t> expected = slice(whole, 0, 3 * block);
    const std::vector<int16_t> sought = slice(whole, 20 * block, 4 * block);
    expected.insert(expected.end(), sought.begin(), sought.end());
    EXPECT_TRUE(got == expected);
}

// Every installed module at the lowest rate, which keeps the renders cheap in the sanitizer
// builds: a play-once render gives exactly the frames measured, and seeks land in that render.
class InstalledModule : public ::testing::TestWithParam<std::string> {};

TEST_P(InstalledModule, RendersAsLongAsMeasuredAndSeeksLandInTheRender) {
    const int32_t rate = REEL_MIN_RATE;
    reel_load_report report{};
    SongPtr song(reel_song_load_from_file(GetParam().c_str(), &report));
    ASSERT_TRUE(song) << report.reason;
    const reel_end_rule once = plays_rule(1);
    const reel_song_length length = measure(song.get(), rate, once);
    ASSERT_FALSE(length.endless);
    ASSERT_EQ(reel_song_set_end_rule(song.get(), &once), REEL_OK);
    PlayerPtr player = open_pull_player(rate);
    ASSERT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);
    const std::vector<int16_t> whole = render_to_end(player.get(), 4096);
    ASSERT_EQ(frames_of(whole), length.frames);
    const reel_end_state state = end_state_of(song.get());
    EXPECT_EQ(state.end_frame, length.frames);
    EXPECT_EQ(state.loop_order, length.loop_order);
    EXPECT_EQ(state.loop_row, length.loop_row);
    ASSERT_EQ(reel_song_stop(song.get()), REEL_OK);
    check_seeks(song.get(), rate, whole, 16, 4);
}

INSTANTIATE_TEST_SUITE_P(Installed, InstalledModule, ::testing::ValuesIn(installed_modules()),
                         [](const auto& info) { return installed_module_test_name(info.param); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(InstalledModule);

// ---- Errors ----------------------------------------------------------------------------------

TEST(TransportErrors, NullArgumentsRecordsAndRanges) {
    const EndCase& c = end_case("BreakAndJumpBackToALaterRow");
    SongPtr song = load_module(c.module);
    PlayerPtr player = open_pull_player();
    const reel_end_rule once = plays_rule(1);
    const reel_end_rule small_rule{sizeof(reel_end_rule) - 1, 1, 0};

    EXPECT_EQ(reel_song_set_end_rule(nullptr, &once), REEL_ERROR_NULL);
    EXPECT_EQ(reel_song_set_end_rule(song.get(), &small_rule), REEL_ERROR_RECORD);
    EXPECT_EQ(reel_song_set_end_rule(song.get(), nullptr), REEL_OK);

    reel_end_state state{true, true, true, 5, 5, 5, 5};
    EXPECT_EQ(reel_song_get_end_state(nullptr, &state), REEL_ERROR_NULL);
    EXPECT_EQ(reel_song_get_end_state(song.get(), nullptr), REEL_ERROR_NULL);
    ASSERT_EQ(reel_song_get_end_state(song.get(), &state), REEL_OK);
    EXPECT_FALSE(state.ended);
    EXPECT_EQ(state.frames, 0);

    reel_song_length length{-7, true, -7, -7};
    EXPECT_EQ(reel_song_measure(nullptr, 44100, 0, &once, &length), REEL_ERROR_NULL);
    EXPECT_EQ(reel_song_measure(song.get(), 44100, 0, &once, nullptr), REEL_ERROR_NULL);
    EXPECT_EQ(reel_song_measure(song.get(), 44100, 0, &small_rule, &length), REEL_ERROR_RECORD);
    for (int32_t rate : {REEL_MIN_RATE - 1, REEL_MAX_RATE + 1, 0, INT32_MIN}) {
        EXPECT_EQ(reel_song_measure(song.get(), rate, 0, &once, &length), REEL_ERROR_RANGE) << rate;
    }
    for (int32_t order : {-1, reel_song_order_count(song.get()), INT32_MAX}) {
        EXPECT_EQ(reel_song_measure(song.get(), 44100, order, &once, &length), REEL_ERROR_RANGE) << order;
    }
    EXPECT_EQ(length.frames, -7) << "untouched by a refused measure";

    reel_player_time player_time{sizeof(reel_player_time), -7, -7, -7};
    EXPECT_EQ(reel_player_get_time(nullptr, &player_time), REEL_ERROR_NULL);
    EXPECT_EQ(reel_player_get_time(player.get(), nullptr), REEL_ERROR_NULL);
    player_time.size = sizeof(reel_player_time) - 1;
    EXPECT_EQ(reel_player_get_time(player.get(), &player_time), REEL_ERROR_RECORD);
    EXPECT_EQ(player_time.rendered, -7);
    EXPECT_EQ(player_time.end, -7);

    reel_song_time song_time{sizeof(reel_song_time), -7, -7, -7, -7};
    EXPECT_EQ(reel_song_get_time(nullptr, &song_time), REEL_ERROR_NULL);
    EXPECT_EQ(reel_song_get_time(song.get(), nullptr), REEL_ERROR_NULL);
    song_time.size = sizeof(reel_song_time) - 1;
    EXPECT_EQ(reel_song_get_time(song.get(), &song_time), REEL_ERROR_RECORD);
    EXPECT_EQ(song_time.frames, -7);
    EXPECT_EQ(song_time.heard_order, -7);

    EXPECT_EQ(reel_song_set_position(nullptr, 0, 0), REEL_ERROR_NULL);
    EXPECT_EQ(reel_song_set_position(song.get(), 0, 0), REEL_ERROR_NOT_STARTED);
    EXPECT_EQ(reel_song_seek(nullptr, 0), REEL_ERROR_NULL);
    EXPECT_EQ(reel_song_seek(song.get(), 0), REEL_ERROR_NOT_STARTED);

    ASSERT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);
    struct Place {
        int32_t order, row;
    };
    // Orders 0..2, each of a pattern of 8 rows.
    for (Place place : {Place{-1, 0}, Place{3, 0}, Place{INT32_MAX, 0}, Place{0, -1}, Place{0, 8}, Place{2, 8},
                        Place{1, INT32_MIN}}) {
        EXPECT_EQ(reel_song_set_position(song.get(), place.order, place.row), REEL_ERROR_RANGE)
            << place.order << ", " << place.row;
    }
    EXPECT_EQ(reel_song_set_position(song.get(), 2, 7), REEL_OK);
    EXPECT_EQ(reel_song_seek(song.get(), -1), REEL_ERROR_RANGE);
    EXPECT_EQ(reel_song_seek(song.get(), INT64_MIN), REEL_ERROR_RANGE);
    EXPECT_EQ(reel_song_seek(song.get(), int64_t(24) * 3600 * 44100 + 1), REEL_ERROR_RANGE) << "over a day";
    EXPECT_EQ(reel_song_seek(song.get(), INT64_MAX), REEL_ERROR_RANGE);

    // A player without output has no frames.
    ASSERT_EQ(reel_player_reopen(player.get(), nullptr), REEL_OK);
    player_time.size = sizeof(reel_player_time);
    ASSERT_EQ(reel_player_get_time(player.get(), &player_time), REEL_OK);
    EXPECT_EQ(player_time.rendered, 0);
    EXPECT_EQ(player_time.heard, 0);
}

}  // namespace
