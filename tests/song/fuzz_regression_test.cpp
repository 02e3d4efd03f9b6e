// Inputs the fuzzers found, each reduced to the module that shows the fault.
#include <gtest/gtest.h>

#include <reel/records.h>
#include "sound/sound_system.h"
#include "tests/song/damaged_support.h"
#include "tests/support/memory_stream.h"

namespace {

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
    EXPECT_EQ(song->default_bpm, 255);
    ASSERT_TRUE(snd_open_pull(44100));
    ASSERT_TRUE(song_play(song.get()));
    EXPECT_EQ(song->samples_per_tick, 432);
    song_stop(song.get());
    snd_close();
}

}  // namespace
