// xminfo: the names, the length and the loop point, as text and as JSON, for several files and
// standard input; on the installed modules, against an independent walk over the file and
// against xmrender's render.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "tests/support/installed_modules.h"
#include "tests/tools/end_cases.h"
#include "tests/tools/render_fixture.h"

namespace {

// Runs the xminfo binary at XMINFO_PATH with these arguments, feeding `input` to its standard
// input; the default empty input suits every case that reads no "-".
ToolRun run_xminfo(const std::vector<std::string>& arguments, const std::string& input = "") {
    return run_tool(XMINFO_PATH, arguments, input);
}

// Counts newline characters, so a last line without a newline is not counted; the tests use it to
// check that each JSON record, and each usage message, ends its own line.
size_t lines(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

// Two channels, three orders, restart position 1: it plays 12 rows, then loops from order 1.
XmModule named_song() {
    XmModule module = square_wave_song({4, 4, 4}, {0, 1, 2});
    // A restart position of 1 is what the outputs below report as loop order 1, row 0.
    module.restart_position = 1;
    module.name = "Say \"hi\"\\ \xe9\x01";
    module.tracker = "Tracker 2";
    module.instruments[0].name = "lead square";
    module.instruments[0].samples[0].name = "cycle\t8";
    // An instrument without samples: `samples` still counts 1, yet the instrument is listed.
    module.instruments.push_back(XmInstrument{.name = "empty"});
    return module;
}

// gtest builds a new fixture for each test, so each test writes into a TemporaryFolder of its own.
class Xminfo : public ::testing::Test {
protected:
    TemporaryFolder folder;
};

TEST_F(Xminfo, JsonHasTheNamesTheDurationAndTheLoopPoint) {
    const fs::path path = folder.write("song.xm", write_xm(named_song()));
    const ToolRun run = run_xminfo({"--json", path.string()});
    ASSERT_EQ(run.exit_code, 0) << run.error_text;
    // The whole JSON object must fit on one line, so that several files give one line each.
    EXPECT_EQ(lines(run.output_text), 1u);
    const std::string& json = run.output_text;
    // rfind(..., 0) only matches at position 0, so this checks the output's prefix. 12 rows of 6
    // ticks are 72 ticks; at 125 BPM a tick lasts 0.02 s, which gives 1.440 s.
    EXPECT_EQ(json.rfind("{\"title\": \"Say \\\"hi\\\"\\\\ \\u00e9\\u0001\", \"tracker\": \"Tracker 2\", "
                         "\"duration_seconds\": 1.440, \"duration_frames\": " +
                             std::to_string(12 * 6 * frames_per_tick(125)) +
                             ", \"loops\": true, \"loop_order\": 1, \"loop_row\": 0, ",
                         0),
              0u)
        << json;
    // The existing keys keep their meaning: `instruments` counts, `instrument_list` describes.
    EXPECT_NE(json.find("\"instruments\": 2, \"samples\": 1,"), std::string::npos) << json;
    const size_t list = json.find("\"instrument_list\": [{\"name\": \"lead square\", \"fadeout\"");
    ASSERT_NE(list, std::string::npos) << json;
    // Searching from `list`, and then from `sample`, checks that the three entries appear in this
    // order.
    const size_t sample = json.find("\"samples\": [{\"name\": \"cycle\\u00098\", \"length\": 8,", list);
    ASSERT_NE(sample, std::string::npos) << json;
    EXPECT_NE(json.find("{\"name\": \"empty\", \"fadeout\"", sample), std::string::npos) << json;
}

TEST_F(Xminfo, TextHasTheNamesTheDurationAndTheLoopPoint) {
    XmModule plain = named_song();
    // With restart position 0, the expected text for this file ends right after the duration, with
    // no "then loops" clause.
    plain.restart_position = 0;
    const fs::path looping = folder.write("looping.xm", write_xm(named_song()));
    const fs::path once = folder.write("once.xm", write_xm(plain));
    const ToolRun run = run_xminfo({looping.string(), once.string()});
    ASSERT_EQ(run.exit_code, 0) << run.error_text;
    const std::string& text = run.output_text;
    // The 1.44 s shows rounded to a tenth as 0:01.4.
    const std::string duration = "0:01.4 (" + std::to_string(12 * 6 * frames_per_tick(125)) + " frames at 44100 Hz)";
    EXPECT_EQ(text.rfind(looping.string() +
                             "\n  title: Say \"hi\"\\ \xc3\xa9 \n  tracker: Tracker 2\n"
                             "  duration: " +
                             duration + ", then loops from order 1, row 0\n",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("\n      1: \"lead square\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n      sample 0: \"cycle 8\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n      2: \"empty\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find(once.string() +
                        "\n  title: Say \"hi\"\\ \xc3\xa9 \n  tracker: Tracker 2\n  duration: " + duration + "\n"),
              std::string::npos)
        << text;
}

TEST_F(Xminfo, SeveralFilesAndStandardInputOneJsonLineEachAndTheFailedOnesSaySo) {
    const std::vector<uint8_t> module = write_xm(named_song());
    const fs::path good = folder.write("good.xm", module);
    const fs::path bad = folder.write("bad.xm", {'M', 'T', 'h', 'd'});
    const fs::path missing = folder.path() / "missing.xm";
    // Standard input ("-") gets the same bytes as good.xm, so its JSON line must equal good.xm's
    // line.
    const ToolRun run = run_xminfo({"--json", good.string(), bad.string(), "-", missing.string()},
                                   std::string(module.begin(), module.end()));
    EXPECT_EQ(run.exit_code, 1);
    // Failures go to standard error in argument order, each still letting the later files run; the
    // exit code is 1 and they write no JSON line.
    EXPECT_EQ(run.error_text, "xminfo: " + bad.string() + ": not an XM module\nxminfo: " + missing.string() +
                                  ": cannot open: No such file or directory\n");
    ASSERT_EQ(lines(run.output_text), 2u) << run.output_text;
    const size_t first_end = run.output_text.find('\n');
    // Compares the first line, newline included, with everything after it, i.e. with the second
    // line.
    EXPECT_EQ(run.output_text.substr(0, first_end + 1), run.output_text.substr(first_end + 1));
    EXPECT_EQ(run.output_text.rfind("{\"title\": ", 0), 0u);
}

// A pipe or a FIFO cannot seek: the module is read whole, and shown as from a regular file.
TEST_F(Xminfo, PipesAndFifosShowWhatTheFileShows) {
    const std::vector<uint8_t> module = write_xm(named_song());
    const fs::path file = folder.write("song.xm", module);
    const ToolRun expected = run_xminfo({"--json", file.string()});
    ASSERT_EQ(expected.exit_code, 0) << expected.error_text;

    // /dev/stdin names a pipe here, which cannot seek, but the output must match the regular
    // file's byte for byte.
    const ToolRun piped = run_xminfo({"--json", "/dev/stdin"}, std::string(module.begin(), module.end()));
    EXPECT_EQ(piped.exit_code, 0) << piped.error_text;
    EXPECT_EQ(piped.output_text, expected.output_text);

    // xminfo runs inside with_fifo_fed's callback and reads the module from the FIFO at that path.
    const ToolRun from_fifo = with_fifo_fed(folder.path() / "fifo", module, [&] {
        return run_xminfo({"--json", (folder.path() / "fifo").string()});
    });
    EXPECT_EQ(from_fifo.exit_code, 0) << from_fifo.error_text;
    EXPECT_EQ(from_fifo.output_text, expected.output_text);
}

TEST_F(Xminfo, UsageErrors) {
    // No file at all, --json without a file, an option given a value, a misspelled option and an
    // unknown short option: each must exit 2 with a two-line message that ends in the help hint,
    // and print nothing on standard output.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {}, {"--json"}, {"--json=yes", "a.xm"}, {"--jsn", "a.xm"}, {"-x", "a.xm"}}) {
        const ToolRun run = run_xminfo(arguments);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_EQ(lines(run.error_text), 2u) << run.error_text;
        EXPECT_NE(run.error_text.find("\nTry 'xminfo --help' for more.\n"), std::string::npos) << run.error_text;
        EXPECT_EQ(run.output_text, "");
    }
}

// The names as the file stores them: up to the first 0, trailing spaces removed, as JSON.
std::string stored_name(const std::vector<uint8_t>& bytes, size_t at, size_t length) {
    std::string name;
    for (size_t k = at; k < at + length && bytes.at(k) != 0; ++k) name += char(bytes[k]);
    // find_last_not_of gives npos for an empty or all-space name, and npos + 1 wraps to 0, so such
    // a name becomes empty.
    name.erase(name.find_last_not_of(' ') + 1);
    std::string json = "\"";
    for (unsigned char c : name) {
        char escaped[8];
        if (c == '"' || c == '\\')
            json += {'\\', char(c)};
        else if (c < 0x20 || c >= 0x7F)
            json += (std::snprintf(escaped, sizeof escaped, "\\u%04x", c), escaped);
        else
            json += char(c);
    }
    return json + "\"";
}

// Little-endian reads; at() throws std::out_of_range on a truncated file instead of reading past
// its end.
uint32_t u16(const std::vector<uint8_t>& bytes, size_t at) { return bytes.at(at) | uint32_t(bytes.at(at + 1)) << 8; }
uint32_t u32(const std::vector<uint8_t>& bytes, size_t at) { return u16(bytes, at) | u16(bytes, at + 2) << 16; }

// Title, tracker, then each instrument's name followed by its samples' names.
std::vector<std::string> names_in_file(const std::vector<uint8_t>& bytes) {
    std::vector<std::string> names = {stored_name(bytes, 17, 20), stored_name(bytes, 38, 20)};
    // Follows the XM layout: the header size at offset 60 counts from 60. Each pattern then takes
    // its header length (u32 at +0) plus its packed data size (u16 at +7).
    size_t at = 60 + u32(bytes, 60);
    for (uint32_t pattern = 0; pattern < u16(bytes, 70); ++pattern) at += u32(bytes, at) + u16(bytes, at + 7);
    for (uint32_t instrument = 0; instrument < u16(bytes, 72); ++instrument) {
        names.push_back(stored_name(bytes, at + 4, 22));
        const uint32_t samples = u16(bytes, at + 27);
        // Read only when the instrument has samples; with none the value stays 0 and the sample
        // loop below never runs.
        const uint32_t sample_header = samples ? u32(bytes, at + 29) : 0;
        at += u32(bytes, at);
        uint64_t data = 0;
        for (uint32_t sample = 0; sample < samples; ++sample, at += sample_header) {
            names.push_back(stored_name(bytes, at + 18, 22));
            data += u32(bytes, at);
        }
        at += data;
    }
    return names;
}

// The frames xminfo gives for the module at `path`, or -1 when it gives none.
int64_t duration_frames(const std::string& path) {
    const ToolRun info = run_xminfo({"--json", path});
    EXPECT_EQ(info.exit_code, 0) << info.error_text;
    // The regex requires the frame count to come right after the seconds, in that key order.
    return number_after(info.output_text, "\"duration_seconds\": [0-9.]+, \"duration_frames\": ([0-9]+), ");
}

// The frames of xmrender's whole-song render of the module at `path`.
int64_t rendered_frames(const std::string& path) {
    const ToolRun render = run_xmrender({"--format=raw", path, "-"});
    EXPECT_EQ(render.exit_code, 0) << render.error_text;
    // Each raw frame takes four bytes of output.
    return int64_t(render.output_text.size() / 4);
}

class XminfoSongEnd : public ::testing::TestWithParam<SongEndCase> {};

TEST_P(XminfoSongEnd, DurationFramesAreTheWholeRendersFrames) {
    const SongEndCase& c = GetParam();
    TemporaryFolder folder;
    const std::string path = folder.write("song.xm", write_xm(c.module)).string();
    EXPECT_EQ(duration_frames(path), c.frames());
    // Both checks together tie xminfo's count to the case's expected count and to the actual
    // render length.
    EXPECT_EQ(duration_frames(path), rendered_frames(path));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, XminfoSongEnd, ::testing::ValuesIn(song_end_cases()),
                         [](const auto& info) { return info.param.name; });

class XminfoInstalled : public ::testing::TestWithParam<std::string> {};

TEST_P(XminfoInstalled, NamesAreTheFilesAndTheDurationIsTheRendersLength) {
    const ToolRun info = run_xminfo({"--json", GetParam()});
    ASSERT_EQ(info.exit_code, 0) << info.error_text;
    const std::string& json = info.output_text;
    size_t at = 0;
    for (const std::string& name : names_in_file(file_bytes(GetParam()))) {
        // `at` is not moved past a match, so two equal names in a row, such as two empty ones,
        // both match the same spot; distinct names must still appear in file order.
        at = json.find(name, at);
        ASSERT_NE(at, std::string::npos) << name << " not in order in " << json;
    }
    std::smatch duration;
    ASSERT_TRUE(std::regex_search(
        json, duration,
        std::regex("\"duration_seconds\": ([0-9.]+), \"duration_frames\": ([0-9]+), \"loops\": (true|false)")))
        << json;

    const int64_t rendered = rendered_frames(GetParam());
    // The frame count must equal the render's exactly.
    EXPECT_EQ(std::stoll(duration[2].str()), rendered);
    // The seconds carry three decimals, so 0.0005 allows only their rounding: 44100 frames must
    // show as 1.000.
    EXPECT_NEAR(std::stod(duration[1].str()), double(rendered) / 44100, 0.0005);
}

// Each installed module becomes one test, named by installed_module_test_name.
INSTANTIATE_TEST_SUITE_P(Installed, XminfoInstalled, ::testing::ValuesIn(installed_modules()),
                         [](const auto& info) { return installed_module_test_name(info.param); });

}  // namespace
