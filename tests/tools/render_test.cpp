// The renderer in-process: seconds to blocks and to a start frame, the listener's option values,
// the library's end rule and length run against the fixture songs, and render_song's limits and
// start.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/support/installed_modules.h"
#include "tests/tools/end_cases.h"
#include "tests/tools/render_fixture.h"
#include "tools/wav/wav_writer.h"
#include "tools/xm_writer/xm_writer.h"
#include "tools/xmrender/render.h"

namespace {

TEST(BlocksForSeconds, RoundsUpToWholeBlocksExactly) {
    struct Case {
        const char* seconds;
        int64_t blocks;
    };
    // 221 s is exactly 11,025 blocks of 884 frames (the block at 44,100 Hz): the smallest whole
    // number of seconds that is.
    for (Case c :
         {Case{"5", 250}, Case{"1", 50}, Case{".5", 25}, Case{"0.02", 1}, Case{"0.0001", 1}, Case{"221", 11025},
          Case{"221.000", 11025}, Case{"221.000000000000000000001", 11026}, Case{"220.99999999999999999999", 11025},
          Case{"3600", 179593}, Case{"24347", 1214596}, Case{"7.", 350}}) {
        std::string reason;
        EXPECT_EQ(
            blocks_for_seconds(c.seconds, 44100, max_wav_blocks(44100, REEL_FORMAT_S16_STEREO), "too long", &reason),
            c.blocks)
            << c.seconds << ": " << reason;
    }
    EXPECT_EQ(reel_block_frames(44100), 884);
}

TEST(BlocksForSeconds, CountsTheBlocksOfTheRateAndItsLimit) {
    std::string reason;
    // 8,000 Hz: blocks of 160 frames; 96,000 Hz: blocks of 1,920.
    EXPECT_EQ(blocks_for_seconds("1", 8000, max_wav_blocks(8000, REEL_FORMAT_S16_STEREO), "too long", &reason), 50);
    EXPECT_EQ(blocks_for_seconds("0.5", 96000, max_wav_blocks(96000, REEL_FORMAT_S16_STEREO), "too long", &reason), 25);
    // A WAV file holds 4 GiB: over 37 hours at 8,000 Hz, under 3.2 hours at 96,000 Hz.
    EXPECT_NE(blocks_for_seconds("134000", 8000, max_wav_blocks(8000, REEL_FORMAT_S16_STEREO), "too long", &reason),
              std::nullopt);
    EXPECT_EQ(blocks_for_seconds("11200", 96000, max_wav_blocks(96000, REEL_FORMAT_S16_STEREO),
                                 "longer than a WAV file can hold", &reason),
              std::nullopt);
    EXPECT_EQ(reason, "longer than a WAV file can hold (11184 seconds at most at 96000 Hz)");
}

TEST(FrameAtSeconds, RoundsUpToAWholeFrameExactly) {
    struct Case {
        const char* seconds;
        int32_t rate;
        int64_t frame;
    };
    for (Case c : {Case{"0", 44100, 0}, Case{"0.000", 44100, 0}, Case{".5", 44100, 22050}, Case{"7.", 8000, 56000},
                   Case{"0.00001", 44100, 1}, Case{"1.00000000000000000000000000001", 44100, 44101},
                   Case{"0.0201", 44100, 887}, Case{"2.5", 96000, 240000}, Case{"86400", 96000, 8294400000},
                   Case{"0.0125", 96000, 1200}, Case{"0.12345678901234567890123456789", 96000, 11852},
                   Case{"86399.99999999999999999999999", 96000, 8294400000}}) {
        std::string reason;
        EXPECT_EQ(frame_at_seconds(c.seconds, c.rate, 86400, &reason), c.frame) << c.seconds << ": " << reason;
    }
}

TEST(FrameAtSeconds, RefusesWhatIsNotADecimalNumberOrBeyondTheLimit) {
    for (const char* text : {"", ".", "-1", "+1", "1e3", "1.2.3", " 5", "nan", "0x10", "86400.001", "86401",
                             "123456789012345678901234567890", "1000000000000000000000000000000000"}) {
        std::string reason;
        EXPECT_EQ(frame_at_seconds(text, 44100, 86400, &reason), std::nullopt) << text;
        EXPECT_FALSE(reason.empty()) << text;
    }
}

TEST(BlocksForSeconds, RefusesWhatIsNotAPositiveDecimalNumber) {
    for (const char* text : {"", ".", "0", "0.000", "-1", "+1", "1e3", "1.2.3", " 5", "5 ", "nan", "inf", "0x10", "5s",
                             "24348", "123456789012345678901234567890", "1000000000000000000000000000000000"}) {
        std::string reason;
        EXPECT_EQ(blocks_for_seconds(text, 44100, max_wav_blocks(44100, REEL_FORMAT_S16_STEREO), "too long", &reason),
                  std::nullopt)
            << text;
        EXPECT_FALSE(reason.empty()) << text;
    }
}

// Each format's longest render fills a WAV file as far as whole blocks go: one block more
// would not fit its header's sizes.
TEST(MaxWavBlocks, FillTheFileWithWholeBlocksOfEachFormat) {
    struct Case {
        reel_format format;
        uint64_t frame_bytes;
        WavSamples samples;
    };
    for (Case c :
         {Case{REEL_FORMAT_S16_STEREO, 4, WavSamples::pcm16}, Case{REEL_FORMAT_F32_STEREO, 8, WavSamples::float32},
          Case{REEL_FORMAT_S16_MONO, 2, WavSamples::pcm16}}) {
        for (int32_t rate : {8000, 44100, 96000}) {
            const uint64_t block_bytes = uint64_t(reel_block_frames(rate)) * c.frame_bytes;
            const uint64_t blocks = uint64_t(max_wav_blocks(rate, c.format));
            EXPECT_EQ(uint64_t(frame_bytes(c.format)), c.frame_bytes);
            EXPECT_TRUE(wav_data_fits(blocks * block_bytes, c.samples)) << c.format << " at " << rate;
            EXPECT_FALSE(wav_data_fits((blocks + 1) * block_bytes, c.samples)) << c.format << " at " << rate;
        }
    }
}

TEST(ParseDecibels, TakesSignedDecimalsWithinTheLibrarysRange) {
    struct Case {
        const char* text;
        double decibels;
    };
    for (Case c : {Case{"0", 0}, Case{"-6", -6}, Case{"+3", 3}, Case{"1.5", 1.5}, Case{"-0.25", -0.25}, Case{".5", 0.5},
                   Case{"7.", 7}, Case{"-100", -100}, Case{"24", 24}, Case{"024.000", 24}}) {
        EXPECT_EQ(parse_decibels(c.text), c.decibels) << c.text;
    }
    for (const char* text : {"", "-", "+", ".", "24.001", "25", "-100.5", "1e1", "nan", "-inf", "inf", "--3", "+-3",
                             "3dB", "1.2.3", " 3", "3 ", "0x1", "1,5"}) {
        EXPECT_EQ(parse_decibels(text), std::nullopt) << text;
    }
}

TEST(ParseChannelList, TakesChannelNumbersFromOneSeparatedByCommas) {
    struct Case {
        const char* text;
        std::vector<int32_t> channels;  // from 0
    };
    for (const Case& c :
         {Case{"1", {0}}, Case{"1,3,4", {0, 2, 3}}, Case{"256", {255}}, Case{"2,2", {1, 1}}, Case{"10,1", {9, 0}}}) {
        EXPECT_EQ(parse_channel_list(c.text), c.channels) << c.text;
    }
    for (const char* text : {"", "0", "257", "1,", ",1", "1,,2", "a", "1;2", " 1", "1 ", "-1", "+1", "1.0"}) {
        EXPECT_EQ(parse_channel_list(text), std::nullopt) << text;
    }
}

constexpr reel_end_rule ONCE{sizeof(reel_end_rule), 1, 0};

reel_end_rule end_rule(int32_t plays, int64_t frame_limit) { return {sizeof(reel_end_rule), plays, frame_limit}; }

reel_end_state end_state(const reel_song* song) {
    reel_end_state state{};
    EXPECT_EQ(reel_song_get_end_state(song, &state), REEL_OK);
    return state;
}

// The length run's figures; nothing when it fails.
std::optional<reel_song_length> measure(reel_song* song, int32_t rate, int32_t start_order, reel_end_rule rule) {
    reel_song_length length{};
    if (reel_song_measure(song, rate, start_order, &rule, &length) != REEL_OK) return std::nullopt;
    return length;
}

// A song with the end rule `rule` started in a pull player of its own; blocks are pulled one at
// a time.
class WatchedSong {
public:
    WatchedSong(const XmModule& module, int32_t rate, reel_end_rule rule = ONCE)
        : WatchedSong(load_xm(module), rate, rule) {}
    WatchedSong(SongPtr song, int32_t rate, reel_end_rule rule = ONCE)
        : song_(std::move(song)), player_(open_pull_player(rate)), block_(reel_block_frames(rate)) {
        EXPECT_TRUE(song_ && player_);
        if (!song_ || !player_) return;
        EXPECT_EQ(reel_song_set_end_rule(song_.get(), &rule), REEL_OK);
        EXPECT_EQ(reel_player_play(player_.get(), song_.get()), REEL_OK);
    }

    bool ready() const { return song_ && player_; }
    reel_song* song() const { return song_.get(); }
    int32_t block() const { return block_; }
    bool ended() const { return end_state(song_.get()).ended; }
    // The next block's frames as the render gives them: fewer at the song's end.
    std::vector<int16_t> pull() {
        std::vector<int16_t> frames(2 * size_t(block_));
        const int32_t rendered = reel_player_render(player_.get(), frames.data(), block_);
        EXPECT_GE(rendered, 0);
        frames.resize(2 * size_t(std::max(rendered, 0)));
        return frames;
    }
    // Pulls blocks until the render gives fewer frames than asked, at most `limit` blocks; the
    // frames pulled.
    int64_t pull_to_end(int64_t limit) {
        int64_t frames = 0;
        for (int64_t blocks = 0; blocks < limit; ++blocks) {
            const int64_t rendered = int64_t(pull().size() / 2);
            frames += rendered;
            if (rendered < block_) break;
        }
        return frames;
    }

private:
    SongPtr song_;
    PlayerPtr player_;
    int32_t block_;
};

class SongEnd : public ::testing::TestWithParam<SongEndCase> {};

TEST_P(SongEnd, EndsAtTheFirstRowPlayedAgainOtherThanByALoop) {
    const SongEndCase& c = GetParam();
    WatchedSong watched(c.module, 44100);
    ASSERT_TRUE(watched.ready());
    EXPECT_EQ(watched.pull_to_end(4 * blocks_holding(c.frames())), c.frames());
    EXPECT_TRUE(watched.ended());
    EXPECT_TRUE(watched.pull().empty()) << "nothing after the end";
    reel_position position{};
    ASSERT_EQ(reel_song_get_position(watched.song(), &position), REEL_OK);
    EXPECT_EQ(position.order, c.end_order);
    EXPECT_EQ(position.row, c.end_row);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SongEnd, ::testing::ValuesIn(song_end_cases()),
                         [](const auto& info) { return info.param.name; });

// The length run gives what the render hears: the frames of the ticks up to the ending one, and
// the row the song went back to unless that is its start.
TEST_P(SongEnd, LengthRunEndsAtTheSameTickAndNamesTheLoopPoint) {
    const SongEndCase& c = GetParam();
    const SongPtr song = load_xm(c.module);
    ASSERT_TRUE(song);
    const std::optional<reel_song_length> length = measure(song.get(), 44100, 0, ONCE);
    ASSERT_TRUE(length);
    EXPECT_EQ(length->frames, c.frames());
    EXPECT_FALSE(length->endless);
    const bool starts_over = c.end_order == 0 && c.end_row == 0;
    EXPECT_EQ(length->loop_order, starts_over ? -1 : c.end_order);
    EXPECT_EQ(length->loop_row, starts_over ? -1 : c.end_row);
    EXPECT_EQ(reel_song_player(song.get()), nullptr) << "the length run leaves the song in no player";
}

struct PlaysCase {
    const char* name;
    XmModule module;
    int32_t plays;
    int64_t ticks;  // before the tick at which the last play ends
};

std::vector<PlaysCase> plays_cases() {
    XmModule restart = square_wave_song({4, 4, 4}, {0, 1, 2});
    restart.restart_position = 1;
    XmModule jump = square_wave_song({4, 8}, {0, 1});
    jump.cell(1, 2, 1) = XmCell{.effect = 0xB, .param = 1};
    const XmModule whole = square_wave_song({4, 8}, {0, 1});
    return {
        {"WholeSongThreeTimes", whole, 3, 3 * 12 * 6},
        // 12 rows, then orders 1 and 2 (8 rows) again.
        {"RestartPositionPartOnceMore", restart, 2, (12 + 8) * 6},
        // Order 0, rows 0..2 of order 1, then rows 0..2 of order 1 twice more.
        {"JumpBackPartTwiceMore", jump, 3, (4 + 3 + 3 + 3) * 6},
    };
}

class SongPlays : public ::testing::TestWithParam<PlaysCase> {};

TEST_P(SongPlays, RenderAndLengthRunStopAtTheLastPlaysEnd) {
    const PlaysCase& c = GetParam();
    const SongPtr song = load_xm(c.module);
    ASSERT_TRUE(song);
    const std::optional<reel_song_length> length = measure(song.get(), 44100, 0, end_rule(c.plays, 0));
    ASSERT_TRUE(length);
    EXPECT_EQ(length->frames, c.ticks * frames_per_tick(c.module.bpm));

    RenderSettings settings;
    settings.blocks = 1000;
    settings.until_song_end = true;
    settings.end_rule.plays = c.plays;
    int64_t frames = 0;
    EXPECT_EQ(render_song(
                  song.get(), settings,
                  [&](const void*, int32_t count) {
                      frames += count;
                      return true;
                  },
                  [](int64_t) {}),
              RenderResult::finished);
    EXPECT_EQ(frames, c.ticks * frames_per_tick(c.module.bpm));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SongPlays, ::testing::ValuesIn(plays_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The block in which the song ends is cut at the start of the ending tick, with the song's sound
// up to there; nothing comes after it.
TEST(SongEndWatch, RenderStopsAtTheTickAtWhichTheSongEnds) {
    const SongEndCase c = song_end_cases().front();
    WatchedSong watched(c.module, 44100);
    ASSERT_TRUE(watched.ready());
    const int64_t whole_blocks = c.frames() / watched.block();
    for (int64_t k = 0; k < whole_blocks; ++k) ASSERT_EQ(watched.pull().size(), 2 * size_t(watched.block()));
    const std::vector<int16_t> last = watched.pull();
    ASSERT_EQ(int64_t(last.size() / 2), c.frames() % watched.block());
    EXPECT_TRUE(has_sound(last.data(), last.size()));
    EXPECT_TRUE(watched.ended());
    EXPECT_TRUE(watched.pull().empty());
    EXPECT_TRUE(watched.pull().empty());
}

TEST(SongEndWatch, TimeLimitEndsAtTheFirstTickFromThenOn) {
    const SongPtr song = load_xm(square_wave_song({4, 8}, {0, 1}));
    ASSERT_TRUE(song);
    const int64_t tick = frames_per_tick(125);
    // Past the song's own end (72 ticks): a length in time wins over the rows.
    for (int64_t limit : {int64_t(1), tick, tick + 1, 100 * tick + 5}) {
        const std::optional<reel_song_length> length = measure(song.get(), 44100, 0, end_rule(1, limit));
        ASSERT_TRUE(length);
        EXPECT_EQ(length->frames, (limit + tick - 1) / tick * tick) << limit;
    }
}

TEST(SongEndWatch, PlayThatDoesNotEndWithinAnHourIsEndless) {
    const SongPtr song = load_xm(square_wave_song({4, 8}, {0, 1}));
    ASSERT_TRUE(song);
    // No end by the rows: only the hour ends it.
    const std::optional<reel_song_length> length = measure(song.get(), REEL_MIN_RATE, 0, end_rule(0, 0));
    ASSERT_TRUE(length);
    EXPECT_TRUE(length->endless);
    EXPECT_GE(length->frames, 3600 * REEL_MIN_RATE);
    EXPECT_LT(length->frames, 3600 * REEL_MIN_RATE + REEL_MIN_RATE);
}

TEST(SongEndWatch, StartOrderIsTheStartOfTheFirstPlay) {
    // From order 1 of three 4-row patterns: orders 1 and 2, then order 0, never played before,
    // then order 1 again: where this play began, so the song starts over rather than loops.
    const SongPtr song = load_xm(square_wave_song({4, 4, 4}, {0, 1, 2}));
    ASSERT_TRUE(song);
    const std::optional<reel_song_length> length = measure(song.get(), 44100, 1, ONCE);
    ASSERT_TRUE(length);
    EXPECT_EQ(length->frames, 12 * 6 * frames_per_tick(125));
    EXPECT_EQ(length->loop_order, -1);
    reel_song_length unchanged{};
    EXPECT_EQ(reel_song_measure(song.get(), 44100, 3, &ONCE, &unchanged), REEL_ERROR_RANGE);
}

// Without a rule the song plays on past the row at which it would have ended, and the state
// says nothing has been seen.
TEST(SongEndWatch, NullRuleStopsWatching) {
    const SongEndCase c = song_end_cases().front();
    WatchedSong watched(c.module, 44100);
    ASSERT_TRUE(watched.ready());
    watched.pull();
    EXPECT_GT(end_state(watched.song()).frames, 0);
    ASSERT_EQ(reel_song_set_end_rule(watched.song(), nullptr), REEL_OK);
    const reel_end_state state = end_state(watched.song());
    EXPECT_FALSE(state.ended);
    EXPECT_EQ(state.frames, 0);
    std::vector<int16_t> frames;
    for (int64_t k = 1; k <= blocks_holding(c.frames()) + 1; ++k) {
        frames = watched.pull();
        ASSERT_EQ(frames.size(), 2 * size_t(watched.block())) << "block " << k;
    }
    EXPECT_FALSE(watched.ended());
    EXPECT_TRUE(has_sound(frames.data(), frames.size())) << "the block after the end still plays";
}

// A jump back by hand goes over rows already played, but they count as unplayed from the jump
// on: the song plays whole again from there before it ends.
TEST(SongEndWatch, JumpByHandForgetsThePlayedRows) {
    const XmModule module = square_wave_song({4, 8}, {0, 1});
    const int64_t tick = frames_per_tick(125);
    WatchedSong watched(module, 44100);
    ASSERT_TRUE(watched.ready());
    const int64_t before = 40;  // blocks: into order 1
    for (int k = 0; k < before; ++k) watched.pull();
    ASSERT_EQ(reel_song_set_position(watched.song(), 0, 0), REEL_OK);
    // The jump comes at the next tick: the one under way plays out first.
    const int64_t rest_of_tick = (before * watched.block() + tick - 1) / tick * tick - before * watched.block();
    EXPECT_EQ(watched.pull_to_end(1000), rest_of_tick + 72 * tick);
    EXPECT_TRUE(watched.ended());
}

class RenderSong : public ::testing::Test {
protected:
    // Renders `settings` of a song that ends after 72 ticks (71.8 blocks); the frames written and
    // the result. Every piece but the last is a whole block.
    std::pair<int64_t, RenderResult> render(RenderSettings settings, const RenderProgress& progress) {
        const SongPtr song = load_xm(square_wave_song({4, 8}, {0, 1}));
        EXPECT_TRUE(song);
        int64_t frames = 0;
        bool piece_short = false;
        const RenderResult result = render_song(
            song.get(), settings,
            [&](const void*, int32_t count) {
                EXPECT_FALSE(piece_short) << "a piece after a short one";
                EXPECT_GT(count, 0);
                EXPECT_LE(count, reel_block_frames(44100));
                piece_short = count < reel_block_frames(44100);
                frames += count;
                return true;
            },
            progress);
        EXPECT_EQ(reel_song_player(song.get()), nullptr) << "the render leaves the song in no player";
        return {result == RenderResult::finished ? frames : -1, result};
    }
    static void ignored(int64_t) {}
    static RenderSettings settings(int64_t blocks, bool until_song_end) {
        RenderSettings settings;
        settings.blocks = blocks;
        settings.until_song_end = until_song_end;
        return settings;
    }
    static constexpr int64_t BLOCK = 884;
    const int64_t song_frames = 72 * frames_per_tick(125);
};

TEST_F(RenderSong, FixedLengthPlaysOnPastTheEnd) {
    EXPECT_EQ(render(settings(100, false), ignored), std::make_pair(100 * BLOCK, RenderResult::finished));
}

TEST_F(RenderSong, SongEndStopsAtTheEndOrAtTheLimit) {
    EXPECT_EQ(render(settings(100, true), ignored), std::make_pair(song_frames, RenderResult::finished));
    EXPECT_EQ(render(settings(40, true), ignored), std::make_pair(40 * BLOCK, RenderResult::finished));
}

// A start frame lands on the first block boundary at or after it: the render from there is the
// whole render's tail, to the song's end or for its blocks, and nothing when that is past the end.
TEST_F(RenderSong, StartFrameGivesTheTailFromTheBlockBoundaryAtOrAfterIt) {
    const XmModule module = square_wave_song({4, 8}, {0, 1});
    const std::vector<int16_t> whole = pulled_blocks(module, 200);
    for (bool until_song_end : {true, false}) {
        for (int64_t start : {int64_t(1), BLOCK, BLOCK + 1, 30 * BLOCK - 1, song_frames - 1, song_frames,
                              blocks_holding(song_frames) * BLOCK, 150 * BLOCK}) {
            const SongPtr song = load_xm(module);
            ASSERT_TRUE(song);
            RenderSettings from = settings(until_song_end ? 1000 : 50, until_song_end);
            from.start_frame = start;
            std::vector<int16_t> rendered;
            EXPECT_EQ(render_song(
                          song.get(), from,
                          [&](const void* frames, int32_t count) {
                              const auto* samples = static_cast<const int16_t*>(frames);
                              rendered.insert(rendered.end(), samples, samples + 2 * count);
                              return true;
                          },
                          ignored),
                      RenderResult::finished);
            const int64_t boundary = blocks_holding(start) * BLOCK;
            const int64_t end = until_song_end ? std::max(boundary, song_frames) : boundary + 50 * BLOCK;
            EXPECT_EQ(int64_t(rendered.size() / 2), end - boundary) << start << (until_song_end ? " to the end" : "");
            EXPECT_TRUE(std::equal(rendered.begin(), rendered.end(), whole.begin() + 2 * boundary)) << start;
        }
    }
}

TEST_F(RenderSong, ProgressIsToldBeforeEveryBlock) {
    std::vector<int64_t> asked;
    const auto record = [&](int64_t written) { asked.push_back(written); };
    EXPECT_EQ(render(settings(10, false), record), std::make_pair(10 * BLOCK, RenderResult::finished));
    ASSERT_EQ(asked.size(), 10u);
    for (size_t k = 0; k < asked.size(); ++k) EXPECT_EQ(asked[k], int64_t(k));
}

// A song that cannot start writes nothing, whatever the length asked for (it wrote silence without
// end), and is left in no player.
TEST_F(RenderSong, SongThatCannotStartWritesNothing) {
    for (bool until_song_end : {true, false}) {
        RenderSettings unplayable = settings(100, until_song_end);
        unplayable.start_order = 2;  // the song has two orders
        const SongPtr song = load_xm(square_wave_song({4, 8}, {0, 1}));
        ASSERT_TRUE(song);
        int64_t blocks = 0;
        const RenderResult result = render_song(
            song.get(), unplayable, [&](const void*, int32_t) { return ++blocks < 1000; }, ignored);
        EXPECT_EQ(result, RenderResult::not_started);
        EXPECT_EQ(blocks, 0);
        EXPECT_EQ(reel_song_player(song.get()), nullptr);
    }
}

// Collections are full of modules whose last bytes are missing: cut to 90 % (inside the sample
// data of every installed module), each loads with a warning and plays exactly as long as the
// whole file, because its patterns are all there. Mixed at the lowest rate: the song's end is a
// row, whatever the rate.
class CutModule : public ::testing::TestWithParam<std::string> {
protected:
    // Frames up to the song's end; -1 when it does not load.
    static int64_t frames_to_song_end(const std::vector<uint8_t>& bytes, std::string* warning) {
        reel_load_report report{};
        SongPtr song(reel_song_load_from_memory(bytes.data(), bytes.size(), &report));
        *warning = report.warning;
        if (!song) return -1;
        WatchedSong watched(std::move(song), REEL_MIN_RATE);
        return watched.pull_to_end(3600 * REEL_MIN_RATE / reel_block_frames(REEL_MIN_RATE) + 2);
    }
};

TEST_P(CutModule, LoadsWithAWarningAndPlaysAsLongAsTheWholeFile) {
    std::ifstream file(GetParam(), std::ios::binary);
    const std::vector<uint8_t> whole{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() * 9 / 10));
    std::string warning;
    const int64_t whole_frames = frames_to_song_end(whole, &warning);
    ASSERT_GT(whole_frames, 0);
    EXPECT_EQ(warning, "");
    EXPECT_EQ(frames_to_song_end(cut, &warning), whole_frames);
    EXPECT_NE(warning, "");
}

INSTANTIATE_TEST_SUITE_P(Installed, CutModule, ::testing::ValuesIn(installed_modules()),
                         [](const auto& info) { return installed_module_test_name(info.param); });

}  // namespace
