// examples/jingle: a once-only jingle started over looping music in one player sounds as the two
// rendered alone and added, and the frame at which it says the jingle ended is where the jingle
// alone ends by reel_song_measure.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/examples/library_renders.h"

namespace {

constexpr int32_t RATE = 44100;

ToolRun run_jingle(const std::vector<std::string>& arguments) { return run_tool(JINGLE_PATH, arguments); }

// Music that loops, at a tempo whose ticks end inside mixing blocks, with a volume envelope that
// keeps its gains ramping.
XmModule music() {
    XmModule module = square_wave_song({32, 16}, {0, 1});
    module.bpm = 97;
    module.instruments[0].volume_envelope = {.points = {{0, 64}, {12, 16}, {40, 56}}, .flags = XM_ENVELOPE_ON};
    return module;
}

// About 1.6 s once through (32 rows of 3 ticks at 150 BPM), a note on each channel.
XmModule jingle() {
    XmModule module = square_wave_song({32}, {0});
    module.bpm = 150;
    module.speed = 3;
    module.cell(0, 8, 1) = {.note = 56, .instrument = 1};
    return module;
}

// The frame that `output` names after `words`, or -1.
int64_t frame_after(const std::string& output, const std::string& words) {
    const std::string lead = words + " at frame ";
    const size_t at = output.find(lead);
    return at == std::string::npos ? -1 : std::strtoll(output.c_str() + at + lead.size(), nullptr, 10);
}

TEST(Jingle, SoundsAsTheMusicPlusTheJingleFromItsStartAndSaysWhereItEnded) {
    TemporaryFolder folder;
    const fs::path music_path = folder.write("music.xm", write_xm(music()));
    const fs::path jingle_path = folder.write("jingle.xm", write_xm(jingle()));
    const fs::path output = folder.path() / "out.wav";
    constexpr int SECONDS = 5;
    const ToolRun run =
        run_jingle({music_path.string(), jingle_path.string(), std::to_string(SECONDS), output.string()});
    ASSERT_EQ(run.exit_code, 0) << run.error_text;
    EXPECT_EQ(run.error_text, "");
    const WavFile wav = read_wav(output);
    ASSERT_TRUE(wav.canonical) << wav.problem;
    ASSERT_EQ(wav.samples.size(), size_t(2 * SECONDS * RATE));

    // The first block boundary at or after 2 s: a Song started between pulls is heard from there.
    const int64_t block = reel_block_frames(RATE);
    const int64_t start = (2 * RATE + block - 1) / block * block;
    EXPECT_EQ(frame_after(run.output_text, "the jingle started"), start) << run.output_text;
    const reel_song_length length = measured_once(jingle_path);
    const int64_t end = start + length.frames;
    ASSERT_LT(end, SECONDS * RATE);
    EXPECT_EQ(frame_after(run.output_text, "the jingle ended"), end) << run.output_text;

    const std::vector<int16_t> music_alone = render_alone(music_path, nullptr, SECONDS * RATE);
    const reel_end_rule once{sizeof(reel_end_rule), 1, 0};
    const std::vector<int16_t> jingle_alone = render_alone(jingle_path, &once, SECONDS * RATE);
    ASSERT_EQ(music_alone.size(), wav.samples.size());
    ASSERT_EQ(int64_t(jingle_alone.size()), 2 * length.frames);
    ASSERT_TRUE(has_sound(jingle_alone.data(), jingle_alone.size()));

    // Outside the jingle the music alone, exactly; during it the sum, each part rounded once alone
    // and once in the sum: one step apart at most, or full scale where the sum is beyond it.
    size_t within_full_scale = 0;
    for (size_t i = 0; i < wav.samples.size(); ++i) {
        const int64_t frame = int64_t(i / 2);
        if (frame < start || frame >= end) {
            ASSERT_EQ(wav.samples[i], music_alone[i]) << "frame " << frame << " outside the jingle";
            continue;
        }
        const int32_t sum = int32_t(music_alone[i]) + jingle_alone[i - size_t(2 * start)];
        if (sum >= INT16_MIN && sum <= INT16_MAX) {
            ASSERT_NEAR(wav.samples[i], sum, 1) << "frame " << frame;
            ++within_full_scale;
        } else {
            ASSERT_EQ(wav.samples[i], sum > 0 ? INT16_MAX : INT16_MIN) << "frame " << frame;
        }
    }
    EXPECT_GT(within_full_scale, size_t(end - start));
}

TEST(Jingle, SaysSoWhenTheOutputEndsBeforeTheJingle) {
    TemporaryFolder folder;
    const fs::path music_path = folder.write("music.xm", write_xm(music()));
    const fs::path jingle_path = folder.write("jingle.xm", write_xm(jingle()));
    const fs::path output = folder.path() / "out.wav";
    const ToolRun run = run_jingle({music_path.string(), jingle_path.string(), "3", output.string()});
    ASSERT_EQ(run.exit_code, 0) << run.error_text;
    EXPECT_EQ(frame_after(run.output_text, "the jingle ended"), -1) << run.output_text;
    EXPECT_NE(run.output_text.find("the jingle had not ended by the end of the output"), std::string::npos)
        << run.output_text;
    const WavFile wav = read_wav(output);
    ASSERT_TRUE(wav.canonical) << wav.problem;
    EXPECT_EQ(wav.samples.size(), size_t(2 * 3 * RATE));
}

}  // namespace
