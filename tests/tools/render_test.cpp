// The renderer in-process: seconds to blocks, the song-end watch against the fixture songs, and
// render_song's limits.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/support/installed_modules.h"
#include "tests/support/memory_stream.h"
#include "tests/tools/end_cases.h"
#include "tests/tools/render_fixture.h"
#include "tools/xmrender/render.h"
#include "tools/xmrender/song_end.h"

namespace {

TEST(BlocksForSeconds, RoundsUpToWholeBlocksExactly) {
    struct Case {
        const char* seconds;
        int64_t blocks;
    };
    // 221 s is exactly 11,025 blocks of 884 frames (the block at 44,100 Hz): the smallest whole
    // number of seconds that is.
    for (Case c : {Case{"5", 250}, Case{"1", 50}, Case{".5", 25}, Case{"0.02", 1}, Case{"0.0001", 1},
                   Case{"221", 11025}, Case{"221.000", 11025}, Case{"221.000000000000000000001", 11026},
                   Case{"220.99999999999999999999", 11025}, Case{"3600", song_end_limit_blocks()},
                   Case{"24347", 1214596}, Case{"7.", 350}}) {
        std::string reason;
        EXPECT_EQ(blocks_for_seconds(c.seconds, &reason), c.blocks) << c.seconds << ": " << reason;
    }
    EXPECT_EQ(render_block_frames(), 884);
    EXPECT_EQ(song_end_limit_blocks(), 179593);
}

TEST(BlocksForSeconds, RefusesWhatIsNotAPositiveDecimalNumber) {
    for (const char* text : {"", ".", "0", "0.000", "-1", "+1", "1e3", "1.2.3", " 5", "5 ", "nan", "inf", "0x10",
                             "5s", "24348", "1000000000000000000000000000000000"}) {
        std::string reason;
        EXPECT_EQ(blocks_for_seconds(text, &reason), std::nullopt) << text;
        EXPECT_FALSE(reason.empty()) << text;
    }
}

class SongEnd : public ::testing::TestWithParam<SongEndCase> {
protected:
    void TearDown() override {
        if (song) {
            song_end_unwatch(song.get());
            song_stop(song.get());
        }
        song.reset();
        snd_close();
    }
    SongPtr song;
};

TEST_P(SongEnd, EndsAtTheFirstRowPlayedAgainOtherThanByALoop) {
    const SongEndCase& c = GetParam();
    ASSERT_TRUE(snd_open_pull(44100));
    song = load_module(c.module);
    ASSERT_TRUE(song);
    song_play(song.get());
    song_end_watch(song.get());
    int64_t blocks = 0;
    std::vector<int16_t> block(2 * size_t(render_block_frames()));
    for (; !song_end_reached() && blocks < 4 * c.blocks(); ++blocks) snd_render(block.data(), render_block_frames());
    EXPECT_EQ(blocks, c.blocks());
    EXPECT_EQ(song->order, c.end_order);
    EXPECT_EQ(song->row, c.end_row);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SongEnd, ::testing::ValuesIn(song_end_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(SongEndWatch, GivesTheEngineItsHandlerBack) {
    ASSERT_TRUE(snd_open_pull(44100));
    SongPtr song = load_module(square_wave_song({4}, {0}));
    ASSERT_TRUE(song);
    const TickHandler engine = song->tick_handler;
    song_play(song.get());
    song_end_watch(song.get());
    EXPECT_NE(song->tick_handler, engine);
    song_end_unwatch(song.get());
    EXPECT_EQ(song->tick_handler, engine);
    song_stop(song.get());
    song.reset();
    snd_close();
}

class RenderSong : public ::testing::Test {
protected:
    // Renders `length` of a song that ends after 72 blocks; the blocks written and the result.
    std::pair<int64_t, RenderResult> render(RenderLength length, const RenderCheck& keep_going) {
        SongPtr song = load_module(square_wave_song({4, 8}, {0, 1}));
        EXPECT_TRUE(song);
        WavWriter wav;
        EXPECT_TRUE(wav.open((folder.path() / "out.wav").string(), 44100, 2)) << wav.error();
        const RenderResult result = render_song(song.get(), length, wav, keep_going);
        if (result != RenderResult::finished) return {-1, result};
        EXPECT_TRUE(wav.finish()) << wav.error();
        const WavFile file = read_wav(folder.path() / "out.wav");
        EXPECT_TRUE(file.canonical) << file.problem;
        return {int64_t(file.samples.size() / (2 * size_t(render_block_frames()))), result};
    }
    static bool always(int64_t) { return true; }
    TemporaryFolder folder;
};

TEST_F(RenderSong, FixedLengthPlaysOnPastTheEnd) {
    EXPECT_EQ(render({100, false}, always), std::make_pair(int64_t(100), RenderResult::finished));
}

TEST_F(RenderSong, SongEndStopsAtTheEndOrAtTheLimit) {
    EXPECT_EQ(render({100, true}, always), std::make_pair(int64_t(72), RenderResult::finished));
    EXPECT_EQ(render({40, true}, always), std::make_pair(int64_t(40), RenderResult::finished));
}

TEST_F(RenderSong, CheckIsAskedBeforeEveryBlockAndCanStop) {
    std::vector<int64_t> asked;
    const auto stop_at_ten = [&](int64_t written) {
        asked.push_back(written);
        return written < 10;
    };
    EXPECT_EQ(render({100, false}, stop_at_ten).second, RenderResult::stopped);
    ASSERT_EQ(asked.size(), 11u);
    for (size_t k = 0; k < asked.size(); ++k) EXPECT_EQ(asked[k], int64_t(k));
    // The Sound system is closed again.
    EXPECT_EQ(snd_mixing_rate(), 0);
}

// Collections are full of modules whose last bytes are missing: cut to 90 % (inside the sample
// data of every installed module), each loads with a warning and plays exactly as long as the
// whole file, because its patterns are all there. Mixed at the lowest rate: the song's end is a
// row, whatever the rate.
class CutModule : public ::testing::TestWithParam<std::string> {
protected:
    // Blocks up to the end of the one in which the song ends; -1 when it does not load.
    static int64_t blocks_to_song_end(const std::vector<uint8_t>& bytes, std::string* warning) {
        SongLoadReport report;
        SongPtr song(song_load_from_memory(bytes.data(), bytes.size(), &report));
        *warning = report.warning;
        if (!song) return -1;
        EXPECT_TRUE(snd_open_pull(SND_MIN_RATE));
        song_play(song.get());
        song_end_watch(song.get());
        const int32_t block = snd_block_frames(SND_MIN_RATE);
        std::vector<int16_t> frames(2 * size_t(block));
        int64_t blocks = 0;
        for (; !song_end_reached() && blocks < 3600 * SND_MIN_RATE / block; ++blocks) snd_render(frames.data(), block);
        song_end_unwatch(song.get());
        song_stop(song.get());
        snd_close();
        return blocks;
    }
};

TEST_P(CutModule, LoadsWithAWarningAndPlaysAsLongAsTheWholeFile) {
    std::ifstream file(GetParam(), std::ios::binary);
    const std::vector<uint8_t> whole{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() * 9 / 10));
    std::string warning;
    const int64_t whole_blocks = blocks_to_song_end(whole, &warning);
    ASSERT_GT(whole_blocks, 0);
    EXPECT_EQ(warning, "");
    EXPECT_EQ(blocks_to_song_end(cut, &warning), whole_blocks);
    EXPECT_NE(warning, "");
}

INSTANTIATE_TEST_SUITE_P(Installed, CutModule, ::testing::ValuesIn(installed_modules()),
                         [](const auto& info) { return installed_module_test_name(info.param); });

}  // namespace
