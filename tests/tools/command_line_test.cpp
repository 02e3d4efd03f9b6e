// What every tool's command line shares: --version, a --help shaped for help2man, and usage
// errors as one line and the pointer to --help, with exit status 2.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <functional>

#include <reel/version.h>

#include "tests/tools/render_fixture.h"

namespace {

struct Tool {
    const char* name;
    const char* path;
    // This must be a single argument such as "--seconds=1" or an option followed by its value; its
    // name is the text before any '='.
    std::vector<std::string> valued_option;  // a valid use of a single-valued option, when it has one
};

// xminfo, make-assets and make-song have no valued option, so the repeated-option and
// missing-value calls are skipped for them.
std::vector<Tool> tools() {
    return {{"xmrender", XMRENDER_PATH, {"--seconds=1"}}, {"xminfo", XMINFO_PATH, {}},
            {"xmlive", XMLIVE_PATH, {"--rate", "22050"}}, {"intro-capture", INTRO_CAPTURE_PATH, {"--frames", "3"}},
            {"make-assets", MAKE_ASSETS_PATH, {}},        {"make-song", MAKE_SONG_PATH, {}}};
}

class CommandLine : public ::testing::TestWithParam<Tool> {};

TEST_P(CommandLine, VersionIsTheLibrarys) {
    const Tool& tool = GetParam();
    // "--vers" must work as an abbreviation. The file argument before it shows that --version
    // takes precedence over positional arguments.
    for (const char* option : {"--version", "--vers"}) {
        const ToolRun run = run_tool(tool.path, {"some-file", option});
        EXPECT_EQ(run.exit_code, 0) << option;
        EXPECT_EQ(run.output_text, std::string(tool.name) + " " + REEL_VERSION_STRING + "\n") << option;
        EXPECT_EQ(run.error_text, "");
    }
}

TEST_P(CommandLine, HelpStartsWithUsageAndListsOneOptionPerLine) {
    const Tool& tool = GetParam();
    for (const char* option : {"--help", "-h"}) {
        const ToolRun run = run_tool(tool.path, {option});
        EXPECT_EQ(run.exit_code, 0);
        const std::string& help = run.output_text;
        // rfind(..., 0) == 0 is a starts-with test.
        EXPECT_EQ(help.rfind(std::string("Usage: ") + tool.name + " [OPTION]...", 0), 0u) << help;
        const size_t options = help.find("\nOptions:\n");
        ASSERT_NE(options, std::string::npos) << help;
        // Each option's line: its names, then what it does, on the same line.
        size_t at = options + 10;
        int listed = 0;
        // The loop stops at the first empty line, where find returns at itself. Every line before
        // it must be an option line, and the list must end with a blank line before the text ends.
        for (size_t end; (end = help.find('\n', at)) != at; at = end + 1, ++listed) {
            ASSERT_NE(end, std::string::npos);
            const std::string line = help.substr(at, end - at);
            // A line starts with "  -" when the option has a short name, or with six spaces and
            // "--" when it only has a long name, which lines it up after the short names.
            EXPECT_TRUE(line.rfind("  -", 0) == 0 || line.rfind("      --", 0) == 0) << line;
            // After the first '-', two spaces must be followed by something other than spaces, so
            // the description stays on the option's own line.
            EXPECT_NE(line.find_first_not_of(' ', line.find("  ", line.find("-"))), std::string::npos) << line;
            EXPECT_LE(line.size(), 100u) << line;
        }
        EXPECT_GE(listed, 2);
        EXPECT_NE(help.find("--version"), std::string::npos);
        EXPECT_NE(help.find("Exit status:"), std::string::npos);
    }
}

TEST_P(CommandLine, UsageErrorsAreOneLineAndThePointerToHelp) {
    const Tool& tool = GetParam();
    // The calls are an unknown long option, an unknown short option, and a value given to an
    // option that takes none.
    std::vector<std::vector<std::string>> calls = {{"--no-such-option", "a"}, {"-Z", "a"}, {"--help=yes"}};
    if (!tool.valued_option.empty()) {
        std::vector<std::string> twice = tool.valued_option;
        twice.insert(twice.end(), tool.valued_option.begin(), tool.valued_option.end());
        twice.push_back("a");
        calls.push_back(twice);
        // The name is cut at '=': "--seconds=1" becomes "--seconds", while "--rate" has no '=' and
        // stays whole. Either way the option is left without a value.
        calls.push_back({tool.valued_option.front().substr(0, tool.valued_option.front().find('='))});
    }
    for (const std::vector<std::string>& call : calls) {
        const ToolRun run = run_tool(tool.path, call);
        std::string shown;
        for (const std::string& argument : call) shown += argument + " ";
        EXPECT_EQ(run.exit_code, 2) << shown;
        const std::string pointer = std::string("Try '") + tool.name + " --help' for more.\n";
        EXPECT_EQ(run.error_text.rfind(std::string(tool.name) + ": ", 0), 0u) << run.error_text;
        // Exactly two lines are expected: the message, then the pointer to --help.
        EXPECT_EQ(std::count(run.error_text.begin(), run.error_text.end(), '\n'), 2) << run.error_text;
        // std::min keeps substr within the text, so a text shorter than the pointer fails the
        // comparison instead of throwing.
        EXPECT_EQ(run.error_text.substr(run.error_text.size() - std::min(run.error_text.size(), pointer.size())),
                  pointer);
        EXPECT_EQ(run.output_text, "") << shown;
    }
}

INSTANTIATE_TEST_SUITE_P(Tools, CommandLine, ::testing::ValuesIn(tools()), [](const auto& info) {
    std::string name = info.param.name;
    // Dashes are removed for the test name, so "intro-capture" becomes "introcapture".
    name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
    return name;
});

}  // namespace

namespace {

// Standard error on a pseudo-terminal: what the tool shows there, and how it ended.
std::pair<std::string, int> run_on_terminal(const std::vector<std::string>& command) {
    // O_NOCTTY keeps the new terminal from becoming the test process's controlling terminal.
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    // If the terminal cannot be set up, the status -1 makes the caller's status check fail.
    if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) return {"", -1};
    const std::string terminal_name = ptsname(terminal);
    const pid_t child = fork();
    if (child == 0) {
        const int side = open(terminal_name.c_str(), O_RDWR);
        // Only standard error goes to the terminal, so that is the only stream the tool sees as a
        // terminal.
        dup2(side, STDERR_FILENO);
        std::vector<char*> argv;
        for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        // execv does no PATH search, so the command's first element must be a path.
        execv(argv[0], argv.data());
        // _exit skips the exit handlers and stdio flushing copied from the test process.
        _exit(127);
    }
    std::string shown;
    char chunk[4096];
    // Reading stops when read returns 0 or fails; on Linux a read of the master fails with EIO
    // once the last descriptor of the other side closes.
    for (ssize_t got; (got = read(terminal, chunk, sizeof chunk)) > 0;) shown.append(chunk, size_t(got));
    close(terminal);
    int status = 0;
    // This is the raw wait status, so 0 means the tool exited normally with status 0.
    waitpid(child, &status, 0);
    return {shown, status};
}

struct ProgressCase {
    const char* name;
    // The command, given a fresh folder to work in.
    std::function<std::vector<std::string>(const TemporaryFolder&)> command;
    const char* halfway;  // the line shown halfway through
};

void PrintTo(const ProgressCase& c, std::ostream* out) { *out << c.name; }

class ProgressLine : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressLine, ShowsOnATerminalAndIsWipedAtTheEnd) {
    TemporaryFolder folder;
    const auto [shown, status] = run_on_terminal(GetParam().command(folder));
    EXPECT_EQ(status, 0);
    EXPECT_NE(shown.find(GetParam().halfway), std::string::npos) << shown;
    // The progress line must use only carriage returns, never a newline.
    EXPECT_EQ(shown.find('\n'), std::string::npos) << shown;
    // The last thing written blanks the line and returns to its start.
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown.back(), '\r');
    // The previous '\r' before the final one marks the start of the wiping write, which must be
    // only spaces up to the final '\r'.
    const size_t blank = shown.rfind('\r', shown.size() - 2);
    ASSERT_NE(blank, std::string::npos);
    EXPECT_EQ(shown.find_first_not_of(' ', blank + 1), shown.size() - 1) << shown;
}

INSTANTIATE_TEST_SUITE_P(
    Tools, ProgressLine,
    ::testing::Values(ProgressCase{"xmrender",
                                   [](const TemporaryFolder& folder) {
                                       const fs::path input =
                                           folder.write("song.xm", write_xm(square_wave_song({4}, {0})));
                                       // Ten seconds of output, so the halfway line shows 5.0 s.
                                       return std::vector<std::string>{XMRENDER_PATH, input.string(),
                                                                       (folder.path() / "out.wav").string(),
                                                                       "--seconds", "10"};
                                   },
                                   "\rxmrender: 5.0 s of 10.0 s (50%)"},
                      ProgressCase{"intro_capture",
                                   [](const TemporaryFolder& folder) {
                                       // 40 frames, so the halfway line shows frame 20.
                                       return std::vector<std::string>{
                                           INTRO_CAPTURE_PATH, "--frames", "40",
                                           "--every",          "100",      (folder.path() / "out").string()};
                                   },
                                   "\rintro-capture: frame 20 of 40 (50%)"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
