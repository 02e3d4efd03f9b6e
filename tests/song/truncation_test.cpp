// A module cut off at any byte loads cleanly or fails cleanly: nothing is read or written out of
// bounds (the sanitizer builds check that), nothing leaks, the stream is closed, and a module that
// does load keeps every promise to the engine and plays without fault.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/song/damaged_support.h"
#include "tests/support/memory_stream.h"

namespace {

using namespace reel;

constexpr int BLOCKS_PLAYED = 10;

// Loads every prefix of `bytes` whose length is a multiple of `stride`, and the whole.
void load_every_prefix(const std::vector<uint8_t>& bytes, size_t stride) {
    std::vector<size_t> cuts;
    for (size_t size = 0; size < bytes.size(); size += stride) cuts.push_back(size);
    cuts.push_back(bytes.size());
    for (size_t size : cuts) {
        SongPtr song = load_song_from_memory({bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size)});
        ASSERT_EQ(memory_stream_close_count(), 1) << "cut at " << size;
        if (size == bytes.size()) {
            ASSERT_TRUE(song) << "the whole module does not load";
        }
        if (!song) continue;
        ASSERT_EQ(song_violation(records_of(song)), "") << "cut at " << size;
        const long sounding = play_blocks(song.get(), BLOCKS_PLAYED);
        if (size == bytes.size()) {
            EXPECT_GT(sounding, 0) << "the whole module plays nothing";
        }
    }
}

class TruncatedFixture : public ::testing::TestWithParam<NamedModule> {};

TEST_P(TruncatedFixture, EveryPrefixLoadsOrFailsCleanly) { load_every_prefix(write_xm(GetParam().module), 1); }

INSTANTIATE_TEST_SUITE_P(Fixtures, TruncatedFixture, ::testing::ValuesIn(fixture_modules()),
                         [](const auto& info) { return std::string(info.param.name); });

// A real module is too long to cut at every byte under the sanitizers; a prime stride still
// lands in every kind of field many times over.
TEST(TruncatedInstalledModule, PrefixesLoadOrFailCleanly) {
    const char* path = "/usr/share/games/flobopuyo/sfx/flobopuyo_gameover.xm";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not installed";
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    load_every_prefix(bytes, 97);
}

}  // namespace
