/*
 * Tests the resource stream, which serves an embedded track through res_open, res_read, res_seek,
 * res_tell and res_close. Each fixture test installs a two-entry table, a small bitmap and an "XM"
 * entry holding the bytes 0 to 99, with platform::set_resource_table, opens one handle, and after
 * closing it clears the table. Reads are checked to shorten at the track's end, seeks to clamp to
 * 0..SIZE and to go by the mode's low byte, and handles to keep separate positions. The last test
 * hands the same calls to the engine as a reel_stream when no track is present.
 */
#include <gtest/gtest.h>

#include <array>
#include <numeric>

#include <reel/reel.h>
#include "app/resource_stream.h"
#include "platform/resources.h"

namespace {

// The resource stream's callbacks as a reel_stream: what the intro hands the engine.
reel_stream resource_stream() {
    // Each lambda drops the user pointer and forwards to the matching res_ call; the seek result
    // is discarded.
    return reel_stream{sizeof(reel_stream),
                       [](void*, const char* name) { return res_open(name); },
                       [](void*, void* handle) { res_close(handle); },
                       [](void*, void* handle, void* buffer, int32_t count) { return res_read(buffer, count, handle); },
                       [](void*, void* handle, int32_t offset, int32_t mode) { res_seek(handle, offset, mode); },
                       [](void*, void* handle) { return res_tell(handle); },
                       nullptr,
                       nullptr};
}

// Track length. The bytes hold 0 to 99, so a byte read equals its offset, which the read tests
// check.
constexpr int32_t SIZE = 100;

class ResourceStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::iota(bytes.begin(), bytes.end(), 0);
        // Reads returning the track's values instead of the bitmap's 9s show that res_open reached
        // the XM entry.
        table[0] = {"BITMAP", nullptr, 101, bitmap, sizeof bitmap};
        table[1] = {"XM", "TRACK", 0, bytes.data(), bytes.size()};
        // The table points into this fixture's members, so TearDown clears it before they go.
        platform::set_resource_table(table.data(), table.size());
        handle = res_open("intro.xm");
        ASSERT_NE(handle, nullptr);
    }
    void TearDown() override {
        res_close(handle);
        platform::set_resource_table(nullptr, 0);
    }
    // Moves the fixture's handle to an absolute position.
    void at(int32_t position) { res_seek(handle, position, REEL_SEEK_SET); }

    std::array<unsigned char, SIZE> bytes{};
    unsigned char bitmap[4] = {9, 9, 9, 9};
    std::array<EmbeddedResource, 2> table{};
    void* handle = nullptr;
};

TEST_F(ResourceStreamTest, ReadPastTheEndIsShortened) {
    // Reading 10 at 96 gives the 4 bytes 96 to 99, leaves buffer[4] untouched and stops at 100; a
    // further read gives 0.
    at(SIZE - 4);
    std::array<unsigned char, 10> buffer{};
    buffer.fill(0xEE);
    EXPECT_EQ(res_read(buffer.data(), 10, handle), 4);
    EXPECT_EQ(buffer[0], SIZE - 4);
    EXPECT_EQ(buffer[3], SIZE - 1);
    EXPECT_EQ(buffer[4], 0xEE);
    EXPECT_EQ(res_tell(handle), SIZE);

    buffer.fill(0xEE);
    EXPECT_EQ(res_read(buffer.data(), 10, handle), 0);
    EXPECT_EQ(buffer[0], 0xEE);
    EXPECT_EQ(res_tell(handle), SIZE);
}

TEST_F(ResourceStreamTest, ReadOfExactlyTheRestDeliversItAll) {
    at(SIZE - 10);
    std::array<unsigned char, 10> buffer{};
    EXPECT_EQ(res_read(buffer.data(), 10, handle), 10);
    EXPECT_EQ(buffer[9], SIZE - 1);
    EXPECT_EQ(res_tell(handle), SIZE);
}

TEST_F(ResourceStreamTest, NegativeCountCopiesNothing) {
    at(10);
    unsigned char buffer[1] = {0xEE};
    // A negative count returns 0 and leaves the position where it was.
    EXPECT_EQ(res_read(buffer, -5, handle), 0);
    EXPECT_EQ(buffer[0], 0xEE);
    EXPECT_EQ(res_tell(handle), 10);
}

struct SeekCase {
    const char* name;
    int32_t from;
    int32_t offset;
    int32_t mode;
    int32_t expected;
};

// Makes gtest print the case's name instead of its bytes.
void PrintTo(const SeekCase& c, std::ostream* out) { *out << c.name; }

// Each case gets a fresh table and handle from the fixture.
class ResourceSeek : public ResourceStreamTest, public ::testing::WithParamInterface<SeekCase> {};

TEST_P(ResourceSeek, MovesAsTheModeSays) {
    const SeekCase& c = GetParam();
    at(c.from);
    res_seek(handle, c.offset, c.mode);
    EXPECT_EQ(res_tell(handle), c.expected);
}

// Worked cases: Set 20 from 50 gives 20, Current 20 gives 70, End ignores its offset and gives
// 100, Set 200 clamps to 100, 98 plus 5 clamps to 100, mode 7 stays at 50, mode 0x101 acts as
// Current, and negative results clamp to 0.
INSTANTIATE_TEST_SUITE_P(Modes, ResourceSeek,
                         ::testing::Values(SeekCase{"Set", 50, 20, REEL_SEEK_SET, 20},
                                           SeekCase{"Current", 50, 20, REEL_SEEK_CUR, 70},
                                           SeekCase{"CurrentBack", 50, -20, REEL_SEEK_CUR, 30},
                                           SeekCase{"EndIgnoresTheOffset", 50, -10, REEL_SEEK_END, SIZE},
                                           SeekCase{"SetPastTheEndStops", 0, SIZE + 100, REEL_SEEK_SET, SIZE},
                                           SeekCase{"CurrentPastTheEndStops", SIZE - 2, 5, REEL_SEEK_CUR, SIZE},
                                           SeekCase{"UnknownModeStays", 50, 20, 7, 50},
                                           SeekCase{"OnlyTheLowByteOfTheModeCounts", 50, 20, 0x100 | REEL_SEEK_CUR, 70},
                                           SeekCase{"NegativeSetStopsAtTheStart", 50, -5, REEL_SEEK_SET, 0},
                                           SeekCase{"CurrentBelowTheStartStops", 5, -20, REEL_SEEK_CUR, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ResourceStreamTest, AnyNameOpensTheTrack) {
    // The name is not matched against the table: empty, other and "TRACK" all open the 100-byte
    // track.
    for (const char* name : {"", "other.xm", "TRACK"}) {
        void* other = res_open(name);
        res_seek(other, 0, REEL_SEEK_END);
        EXPECT_EQ(res_tell(other), SIZE) << name;
        res_close(other);
    }
}

TEST_F(ResourceStreamTest, TwoHandlesReadIndependently) {
    // The second handle starts at 0 though the first has read 3 bytes.
    void* second = res_open("intro.xm");
    unsigned char first_bytes[3]{}, second_bytes[2]{};
    EXPECT_EQ(res_read(first_bytes, 3, handle), 3);
    EXPECT_EQ(res_read(second_bytes, 2, second), 2);
    EXPECT_EQ(second_bytes[0], 0);
    EXPECT_EQ(second_bytes[1], 1);
    EXPECT_EQ(res_tell(handle), 3);
    EXPECT_EQ(res_tell(second), 2);
    res_close(second);
}

TEST(ResourceStreamMissing, MissingResourceIsAnEmptyStreamAndNoSong) {
    // Without an XM entry res_open still returns a handle, which reads as empty; loading through
    // it fails as not XM rather than as unopenable.
    EmbeddedResource only_bitmap[] = {{"BITMAP", nullptr, 101, nullptr, 0}};
    platform::set_resource_table(only_bitmap, 1);
    void* handle = res_open("intro.xm");
    ASSERT_NE(handle, nullptr);
    unsigned char buffer[4]{};
    EXPECT_EQ(res_read(buffer, 4, handle), 0);
    res_seek(handle, 0, REEL_SEEK_END);
    EXPECT_EQ(res_tell(handle), 0);
    res_close(handle);

    const reel_stream stream = resource_stream();
    reel_load_report report;
    EXPECT_EQ(reel_song_load(&stream, "intro.xm", &report), nullptr);
    EXPECT_EQ(report.error, REEL_LOAD_NOT_XM);
    // No fixture here, so the test clears the table itself.
    platform::set_resource_table(nullptr, 0);
}

}  // namespace
