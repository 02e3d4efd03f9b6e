// examples/render_wav: a module played once, to its end, into a WAV file whose header holds the
// length rendered: the frames reel_song_measure counts, and those the library's own play-once
// render gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/examples/library_renders.h"

namespace {

ToolRun run_render_wav(const std::vector<std::string>& arguments) { return run_tool(RENDER_WAV_PATH, arguments); }

// Ends where it goes back to a row played: to its start (no loop), to a later order by the
// restart position, or by a jump; at tempos whose ticks end inside a mixing block.
std::vector<std::pair<std::string, XmModule>> ending_modules() {
    XmModule back_to_start = square_wave_song({16, 8}, {0, 1});
    back_to_start.bpm = 97;
    XmModule restart_later = square_wave_song({8, 12, 4}, {0, 1, 2});
    restart_later.restart_position = 1;
    XmModule jump_back = square_wave_song({16, 16}, {0, 1});
    jump_back.speed = 3;
    jump_back.cell(1, 4, 1) = {.effect = 0xF, .param = 150};  // a tempo of 150 from here
    jump_back.cell(1, 9, 1) = {.effect = 0xB, .param = 1};    // back to the start of order 1
    return {{"back to its start", back_to_start}, {"to its restart position", restart_later}, {"by a jump", jump_back}};
}

TEST(RenderWav, WritesThePlayOnceRenderWithItsTrueLength) {
    TemporaryFolder folder;
    std::vector<std::pair<std::string, fs::path>> modules = {{"the intro's song", fs::path(TRACK_PATH)}};
    for (const auto& [name, module] : ending_modules())
        modules.emplace_back(name, folder.write(std::to_string(modules.size()) + ".xm", write_xm(module)));
    for (const auto& [name, module] : modules) {
        SCOPED_TRACE(name);
        const fs::path output = folder.path() / "out.wav";
        const ToolRun run = run_render_wav({module.string(), output.string()});
        ASSERT_EQ(run.exit_code, 0) << run.error_text;
        EXPECT_EQ(run.error_text, "");
        const WavFile wav = read_wav(output);
        ASSERT_TRUE(wav.canonical) << wav.problem;

        const reel_song_length length = measured_once(module);
        ASSERT_FALSE(length.endless);
        ASSERT_GT(length.frames, 0);
        EXPECT_EQ(int64_t(wav.samples.size() / 2), length.frames);
        const reel_end_rule once{sizeof(reel_end_rule), 1, 0};
        const std::vector<int16_t> expected = render_alone(module, &once, length.frames + 10000);
        EXPECT_TRUE(has_sound(expected.data(), expected.size()));
        EXPECT_EQ(first_difference(wav.samples, expected), "");
    }
}

}  // namespace
