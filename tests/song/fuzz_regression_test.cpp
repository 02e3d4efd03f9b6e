// Inputs the fuzzers found, each reduced to the module that shows the fault.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <reel/reel.h>
#include "records/records.h"
#include "tests/song/damaged_support.h"
#include "tests/support/memory_stream.h"

namespace {

using namespace reel;

// fuzz_engine timed out on a header BPM of 25,360 with 256 channels: ticks of four frames made
// every block run about 220 ticks of every channel, far more work than any tempo the module's
// own F command can set (at most 255).
TEST(FuzzRegression, HeaderBpmAboveTheTempoCommandsRangeIsClampedTo255) {
    XmModule module;
    module.channels = 256;
    module.speed = 64;
    module.bpm = 25360;
    module.patterns.push_back(XmPattern{.rows = 1});
    for (int channel = 0; channel < 256; ++channel) module.cell(0, 0, channel) = {.note = 49, .instrument = 1};
    module.instruments.push_back(enveloped_instrument());

    SongPtr song = load_module(module);
    ASSERT_NE(song, nullptr);
    reel_module_info info{};
    ASSERT_EQ(reel_song_module_info(song.get(), &info), REEL_OK);
    EXPECT_EQ(info.bpm, 255);
    const reel_player_options options = reel_player_default_options(44100);
    reel_player* player = reel_player_open(&options, nullptr);
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(reel_player_play(player, song.get()), REEL_OK);
    EXPECT_EQ(records_of(song).samples_per_tick, 432);
    reel_player_close(player);
}

// One pattern and the enveloped instrument, whose sample `sample` claims `bytes` bytes of data.
std::vector<uint8_t> sample_claiming(int sample, uint32_t bytes) {
    XmModule module;
    module.patterns.push_back(XmPattern{.rows = 1});
    module.instruments.push_back(enveloped_instrument());
    module.instruments[0].samples[sample].length_bytes = bytes;
    return write_xm(module);
}

// fuzz_loader and fuzz_engine timed out on a sample whose header claims 0xFFFFFFFF bytes: the
// search for how many of them the file holds never ended, because the span it halved, the whole
// 32-bit range, had one more value than 32 bits can count.
TEST(FuzzRegression, SampleClaimingEvery32BitByteIsCutToWhatTheFileHolds) {
    const std::vector<uint8_t> bytes = sample_claiming(2, 0xFFFFFFFF);
    reel_load_report report;
    std::atomic<bool> loaded{false};
    std::thread load([&] {
        SongPtr song(reel_song_load_from_memory(bytes.data(), bytes.size(), &report));
        loaded = song != nullptr;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!loaded && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!loaded) {
        load.detach();
        FAIL() << "the load did not end within 20 s";
    }
    load.join();
    EXPECT_EQ(std::string(report.warning).rfind("the data ends in sample 2 of instrument 1: it is cut to 16 of ", 0),
              0u)
        << report.warning;
}

// fuzz_loader found a sample claiming more than 2 GB whose data the file cuts short: after the cut
// the loader skipped "the odd byte" as the claimed size less what it had read, in int32, which
// overflowed (the undefined-behaviour sanitizer reports it; nothing is left to skip after a cut).
TEST(FuzzRegression, SampleClaimingMoreThanTwoGigabytesIsCutWithoutOverflow) {
    const std::vector<uint8_t> bytes = sample_claiming(0, 0x80000008);
    reel_load_report report;
    SongPtr song(reel_song_load_from_memory(bytes.data(), bytes.size(), &report));
    ASSERT_TRUE(song) << report.reason;
    EXPECT_NE(std::string(report.warning).find("sample 0 of instrument 1: it is cut to "), std::string::npos)
        << report.warning;
    EXPECT_NE(std::string(report.warning).find(" of 2147483656 frames"), std::string::npos) << report.warning;
}

}  // namespace
