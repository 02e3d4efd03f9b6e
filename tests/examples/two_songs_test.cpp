// examples/two_songs: two Songs in one player, each on voices of its own, so that a module
// without notes beside another leaves it exactly as xmrender renders it alone; and its errors.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/tools/render_fixture.h"

namespace {

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty vector, which the
// size checks in the tests reject.
std::vector<uint8_t> read_bytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

ToolRun run_two_songs(const std::vector<std::string>& arguments) { return run_tool(TWO_SONGS_PATH, arguments); }

// No notes, at a tempo and speed whose ticks fall between the other module's.
XmModule no_notes() {
    // Clearing pattern 0's cells leaves it without notes; by the tick rule in sync_test, 97 bpm
    // gives ticks of 220,500 / 194, which rounds down to 1,136 frames.
    XmModule module = square_wave_song({64}, {0});
    module.patterns[0].cells.clear();
    module.bpm = 97;
    module.speed = 3;
    return module;
}

// A square wave whose envelope and slides keep its gains ramping across blocks and ticks.
XmModule ramping_song() {
    XmModule module = square_wave_song({32, 16}, {0, 1, 0});
    // The volume envelope falls from 64 to 16 and rises to 56. With the volume slide A03 on the
    // first note and the tone portamento 310 toward note 37 in pattern 1, the gains keep moving
    // while the songs mix.
    module.instruments[0].volume_envelope = {.points = {{0, 64}, {12, 16}, {40, 56}}, .flags = XM_ENVELOPE_ON};
    module.cell(0, 0, 1) = {.note = 61, .instrument = 1, .effect = 0xA, .param = 0x03};
    module.cell(1, 4, 1) = {.note = 37, .instrument = 1, .effect = 0x3, .param = 0x10};
    return module;
}

// Each module is rendered alone with xmrender as the reference and then played beside the silent
// module in both orders; the two_songs output must match the reference byte for byte.
TEST(TwoSongs, AModuleWithoutNotesBesideAnotherChangesNothing) {
    TemporaryFolder folder;
    const fs::path silent = folder.write("silent.xm", write_xm(no_notes()));
    const std::vector<std::pair<std::string, fs::path>> modules = {
        {"ramping square wave", folder.write("ramping.xm", write_xm(ramping_song()))},
        {"the intro's song", fs::path(TRACK_PATH)}};
    constexpr int SECONDS = 3;
    for (const auto& [name, module] : modules) {
        SCOPED_TRACE(name);
        const fs::path reference = folder.path() / "reference.raw";
        const ToolRun xmrender =
            run_xmrender({"--format=raw", "--seconds=" + std::to_string(SECONDS), module.string(), reference.string()});
        ASSERT_EQ(xmrender.exit_code, 0) << xmrender.error_text;
        // Both orders are run, so a match cannot depend on which song the player takes first.
        for (const bool silent_first : {false, true}) {
            const fs::path output = folder.path() / "two.raw";
            const std::string first = (silent_first ? silent : module).string();
            const std::string second = (silent_first ? module : silent).string();
            const ToolRun run = run_two_songs({first, second, std::to_string(SECONDS), output.string()});
            ASSERT_EQ(run.exit_code, 0) << run.error_text;
            EXPECT_EQ(run.error_text, "");
            const std::vector<uint8_t> bytes = read_bytes(output);
            // Exactly three seconds are expected: 3 × 44,100 × 4 = 529,200 bytes.
            ASSERT_EQ(bytes.size(), size_t(SECONDS) * 44100 * 4);
            const std::vector<uint8_t> expected = read_bytes(reference);
            // The reference may run longer and only its first bytes are compared; this guard keeps
            // std::equal from reading past its end.
            ASSERT_GE(expected.size(), bytes.size());
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), expected.begin()))
                << (silent_first ? "the silent module first" : "the silent module second");
        }
    }
}

TEST(TwoSongs, FailsWithOneLineAndWritesNothing) {
    TemporaryFolder folder;
    const std::string module = folder.write("song.xm", write_xm(no_notes())).string();
    // Five bytes of text, too short to be a module, so loading must fail with status 1.
    const std::string not_xm = folder.write("text.xm", {'h', 'e', 'l', 'l', 'o'}).string();
    const std::string output = (folder.path() / "out.raw").string();
    struct Case {
        std::vector<std::string> arguments;
        int exit_code;
        std::string names;  // what the one line must name
    };
    // The first case leaves out the output path; 0, "2x" and "-3" are rejected as seconds; the
    // last case asks for an output inside a folder that does not exist.
    const std::vector<Case> cases = {
        {{module, module, "1"}, 2, "usage"},
        {{module, module, "0", output}, 2, "usage"},
        {{module, module, "2x", output}, 2, "usage"},
        {{module, module, "-3", output}, 2, "usage"},
        {{not_xm, module, "1", output}, 1, not_xm},
        {{module, folder.path() / "missing.xm", "1", output}, 1, (folder.path() / "missing.xm").string()},
        {{module, module, "1", (folder.path() / "no" / "out.raw").string()}, 1, "out.raw"},
    };
    for (const Case& c : cases) {
        const ToolRun run = run_two_songs(c.arguments);
        SCOPED_TRACE(run.error_text);
        EXPECT_EQ(run.exit_code, c.exit_code);
        // One line means exactly one newline in the whole of stderr.
        EXPECT_EQ(std::count(run.error_text.begin(), run.error_text.end(), '\n'), 1);
        EXPECT_NE(run.error_text.find(c.names), std::string::npos);
        // The same out.raw path is checked after every case; the last case writes under the
        // missing folder, so this check does not look at that path.
        EXPECT_FALSE(fs::exists(output));
    }
}

}  // namespace
