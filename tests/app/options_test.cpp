// The intro's command line: what each form runs with, or the exit code and text it ends with.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/options.h"

namespace {

// One command line and what parsing it must give: whether the intro runs, its exit code, the
// window, verbose and mute options, and the text on each stream. mute comes last with a default,
// so cases that leave it out expect it off.
struct CommandCase {
    std::vector<std::string> arguments;  // after the program name
    bool run;
    int exit_code;
    bool window;
    bool verbose;
    std::string out;  // the start of what goes to standard output
    std::string err;  // all that goes to standard error
    bool mute = false;
};

// googletest finds this PrintTo by argument-dependent lookup, so a failing case is named by its
// command line, such as "intro -w -h", rather than by a byte dump of the struct.
void PrintTo(const CommandCase& command, std::ostream* out) {
    *out << "intro";
    for (const std::string& argument : command.arguments) *out << ' ' << argument;
}

// Every usage error ends with this hint line after its own message.
const char* const TRY_HELP = "Try 'intro --help' for more.\n";

// Lets a case give only the line that differs: usage_error("intro: unknown option '-x'\n") is that
// line followed by TRY_HELP.
std::string usage_error(const char* line) { return std::string(line) + TRY_HELP; }

class CommandLineTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandLineTest, RunsWithItsOptionsOrEndsWithItsCodeAndText) {
    const CommandCase& expected = GetParam();
    // argv is built as a program receives it: the program name first, then the case's arguments,
    // then a null pointer at argv[argc]. argc counts only storage, so the null is not counted.
    std::vector<std::string> storage{"intro"};
    storage.insert(storage.end(), expected.arguments.begin(), expected.arguments.end());
    std::vector<char*> argv;
    // argv points into the strings of storage, so storage must stay alive and unchanged until the
    // parse is done.
    for (std::string& argument : storage) argv.push_back(argument.data());
    argv.push_back(nullptr);

    // Both streams are captured around the parse alone, so the help text, the version line and the
    // error lines are checked exactly as the parser writes them.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    CommandLine command = parse_command_line(static_cast<int>(storage.size()), argv.data());
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(command.run, expected.run);
    EXPECT_EQ(command.exit_code, expected.exit_code);
    EXPECT_EQ(command.options.window, expected.window);
    EXPECT_EQ(command.options.verbose, expected.verbose);
    EXPECT_EQ(command.options.mute, expected.mute);
    // Only the start of standard output is compared, because the help text is long. The emptiness
    // check is needed because starts_with("") is always true: without it, a case that expects no
    // output would pass whatever was printed.
    EXPECT_TRUE(out.starts_with(expected.out)) << out;
    EXPECT_EQ(out.empty(), expected.out.empty()) << out;
    EXPECT_EQ(err, expected.err);
}

// The cases cover long, short, bundled (-mvw) and shortened long forms (--win, --mu). --ver is
// ambiguous because it begins both --verbose and --version. Help and version end with code 0 and
// run false, and usage errors end with code 2. After "--" an option-like word is only an argument,
// and any argument is refused.
INSTANTIATE_TEST_SUITE_P(
    Forms, CommandLineTest,
    ::testing::Values(
        CommandCase{{}, true, 0, false, false, "", ""}, CommandCase{{"--window"}, true, 0, true, false, "", ""},
        CommandCase{{"-w", "--verbose"}, true, 0, true, true, "", ""},
        CommandCase{{"-wv"}, true, 0, true, true, "", ""}, CommandCase{{"--win"}, true, 0, true, false, "", ""},
        CommandCase{{"--mute"}, true, 0, false, false, "", "", true},
        CommandCase{{"-mvw"}, true, 0, true, true, "", "", true},
        CommandCase{{"--mu"}, true, 0, false, false, "", "", true},
        CommandCase{{"--help"}, false, 0, false, false, "Usage: intro [OPTION]...\n", ""},
        CommandCase{{"-w", "-h"}, false, 0, false, false, "Usage: intro [OPTION]...\n", ""},
        CommandCase{{"--version"}, false, 0, false, false, "intro " INTRO_VERSION "\n", ""},
        CommandCase{{"-V"}, false, 0, false, false, "intro " INTRO_VERSION "\n", ""},
        CommandCase{{"--mutter"}, false, 2, false, false, "", usage_error("intro: unknown option '--mutter'\n")},
        CommandCase{{"--window", "-x"}, false, 2, false, false, "", usage_error("intro: unknown option '-x'\n")},
        CommandCase{{"-wx"}, false, 2, false, false, "", usage_error("intro: unknown option '-x'\n")},
        CommandCase{{"--ver"}, false, 2, false, false, "", usage_error("intro: ambiguous option '--ver'\n")},
        CommandCase{{"--window=yes"},
                    false,
                    2,
                    false,
                    false,
                    "",
                    usage_error("intro: no argument is taken by option '--window'\n")},
        CommandCase{{"track.xm"}, false, 2, false, false, "", usage_error("intro: unexpected argument 'track.xm'\n")},
        CommandCase{
            {"--", "--window"}, false, 2, false, false, "", usage_error("intro: unexpected argument '--window'\n")},
        // Reading stops at the first argument that is not an option.
        CommandCase{
            {"now", "--window"}, false, 2, false, false, "", usage_error("intro: unexpected argument 'now'\n")}));

}  // namespace

namespace {

// The switches for tests: what each form asks for, or the line it is refused with.
struct TestSwitchCase {
    std::vector<std::string> arguments;
    int exit_code;  // 0: it runs
    // Expected sorted and without repeats, as the cases show: "3000,1,500" gives {1, 500, 3000}
    // and "7,7" gives {7}.
    std::vector<uint64_t> hold_at;
    bool trace;
    std::vector<uint64_t> lose_surfaces_at;
    bool errors_to_stderr;
    std::string err;
};

// Same naming as for CommandCase, so a failing case shows its command line.
void PrintTo(const TestSwitchCase& command, std::ostream* out) {
    *out << "intro";
    for (const std::string& argument : command.arguments) *out << ' ' << argument;
}

class TestSwitchTest : public ::testing::TestWithParam<TestSwitchCase> {};

// Only standard error is captured here. run is expected to be true exactly when the expected exit
// code is 0, so each case states just one of the two.
TEST_P(TestSwitchTest, ReadsFramesInOrderOrRefusesTheArgument) {
    const TestSwitchCase& expected = GetParam();
    std::vector<std::string> storage{"intro"};
    storage.insert(storage.end(), expected.arguments.begin(), expected.arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : storage) argv.push_back(argument.data());
    argv.push_back(nullptr);

    testing::internal::CaptureStderr();
    CommandLine command = parse_command_line(static_cast<int>(storage.size()), argv.data());
    std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(command.run, expected.exit_code == 0);
    EXPECT_EQ(command.exit_code, expected.exit_code);
    EXPECT_EQ(command.options.hold_at, expected.hold_at);
    EXPECT_EQ(command.options.trace, expected.trace);
    EXPECT_EQ(command.options.lose_surfaces_at, expected.lose_surfaces_at);
    EXPECT_EQ(command.options.errors_to_stderr, expected.errors_to_stderr);
    EXPECT_EQ(err, expected.err);
}

// A frame number must be a positive integer that fits the parser's range. 0, a negative number, an
// empty item, a trailing comma, trailing letters and a 23-digit value are all refused with code 2.
// --hold-at takes its list after "=" or as the next argument, and refuses to be given with no list
// at all.
INSTANTIATE_TEST_SUITE_P(
    Forms, TestSwitchTest,
    ::testing::Values(
        TestSwitchCase{{"--hold-at=3000,1,500"}, 0, {1, 500, 3000}, false, {}, false, ""},
        TestSwitchCase{{"--hold-at", "7,7", "--trace"}, 0, {7}, true, {}, false, ""},
        TestSwitchCase{{"--errors-to-stderr"}, 0, {}, false, {}, true, ""},
        TestSwitchCase{
            {"--hold-at=0"}, 2, {}, false, {}, false, usage_error("intro: not a list of frame numbers: '0'\n")},
        TestSwitchCase{
            {"--hold-at=1,,2"}, 2, {}, false, {}, false, usage_error("intro: not a list of frame numbers: '1,,2'\n")},
        TestSwitchCase{
            {"--hold-at=5,"}, 2, {}, false, {}, false, usage_error("intro: not a list of frame numbers: '5,'\n")},
        TestSwitchCase{
            {"--hold-at=-5"}, 2, {}, false, {}, false, usage_error("intro: not a list of frame numbers: '-5'\n")},
        TestSwitchCase{{"--hold-at=99999999999999999999999"},
                       2,
                       {},
                       false,
                       {},
                       false,
                       usage_error("intro: not a list of frame numbers: '99999999999999999999999'\n")},
        TestSwitchCase{{"--hold-at"},
                       2,
                       {},
                       false,
                       {},
                       false,
                       usage_error("intro: an argument is needed by option '--hold-at'\n")},
        TestSwitchCase{{"--lose-surfaces-at=2998,1"}, 0, {}, false, {1, 2998}, false, ""},
        TestSwitchCase{{"--lose-surfaces-at=2x"},
                       2,
                       {},
                       false,
                       {},
                       false,
                       usage_error("intro: not a list of frame numbers: '2x'\n")},
        TestSwitchCase{{"--trace=yes"},
                       2,
                       {},
                       false,
                       {},
                       false,
                       usage_error("intro: no argument is taken by option '--trace'\n")}));

}  // namespace
