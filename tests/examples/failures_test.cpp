// examples/render_wav and examples/jingle when something is wrong: one line on standard error
// that names the problem, an exit status a script can trust, and no output file left behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/tools/render_fixture.h"

namespace {

TEST(ExampleFailures, OneLineAnHonestStatusAndNothingWritten) {
    TemporaryFolder folder;
    const std::string module = folder.write("song.xm", write_xm(square_wave_song({16}, {0}))).string();
    const std::string not_xm = folder.write("text.xm", {'h', 'e', 'l', 'l', 'o'}).string();
    const std::string missing = (folder.path() / "missing.xm").string();
    const std::string output = (folder.path() / "out.wav").string();
    const std::string no_folder = (folder.path() / "no" / "out.wav").string();
    // Lets the program write 10,000 bytes to a file: a full disk as it meets one.
    const auto small_disk = [] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{10000, 10000};
        setrlimit(RLIMIT_FSIZE, &limit);
    };
    struct Case {
        const char* program;
        std::vector<std::string> arguments;
        int exit_code;
        std::string names;  // what the one line must name
        bool full_disk = false;
    };
    const std::vector<Case> cases = {
        {RENDER_WAV_PATH, {module}, 2, "usage"},
        {RENDER_WAV_PATH, {module, output, "3"}, 2, "usage"},
        {RENDER_WAV_PATH, {not_xm, output}, 1, not_xm},
        {RENDER_WAV_PATH, {missing, output}, 1, missing},
        {RENDER_WAV_PATH, {module, no_folder}, 1, no_folder},
        {RENDER_WAV_PATH, {module, output}, 1, output, true},
        {JINGLE_PATH, {module, module, "3"}, 2, "usage"},
        {JINGLE_PATH, {module, module, "2", output}, 2, "usage"},
        {JINGLE_PATH, {module, module, "3x", output}, 2, "usage"},
        {JINGLE_PATH, {module, module, "-3", output}, 2, "usage"},
        {JINGLE_PATH, {module, module, "3601", output}, 2, "usage"},
        {JINGLE_PATH, {not_xm, module, "3", output}, 1, not_xm},
        {JINGLE_PATH, {module, missing, "3", output}, 1, missing},
        {JINGLE_PATH, {module, module, "3", no_folder}, 1, no_folder},
        {JINGLE_PATH, {module, module, "3", output}, 1, output, true},
    };
    for (const Case& c : cases) {
        const ToolRun run = run_tool(c.program, c.arguments, "", c.full_disk ? small_disk : std::function<void()>());
        SCOPED_TRACE(std::string(c.program) + ": " + run.error_text);
        EXPECT_EQ(run.exit_code, c.exit_code);
        EXPECT_EQ(std::count(run.error_text.begin(), run.error_text.end(), '\n'), 1);
        EXPECT_NE(run.error_text.find(c.names), std::string::npos);
        EXPECT_FALSE(fs::exists(output));
    }
}

}  // namespace
