// xminfo and xmrender with each of their allocations failed in turn (a library preloaded into
// them fails the Nth): each run either gives what a run without failures gives, exit status 0,
// or reports one line and exits with 1; never a signal (an abort, a crash), never a wrong result
// with 0, never a temporary file left.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "tests/tools/render_fixture.h"

namespace {

// Far more than the tools allocate for a small module: a run that still reaches its Nth
// allocation here allocates without bound.
constexpr int MAX_CALLS = 5000;

struct ToolCase {
    const char* name;
    const char* path;
    // "IN", "OUT" and "DIR": the module, the output file and folder; "IN2" another module
    std::vector<std::string> arguments;
};

void PrintTo(const ToolCase& c, std::ostream* out) { *out << c.name; }

class AllocationFailure : public ::testing::TestWithParam<ToolCase> {
protected:
    // The run's arguments, and what it wrote: standard output, then the output file's bytes.
    ToolRun run(int failing_call) {
        std::vector<std::string> arguments;
        for (const std::string& argument : GetParam().arguments) {
            arguments.push_back(argument == "IN"    ? input.string()
                                : argument == "IN2" ? other_input.string()
                                : argument == "OUT" ? output.string()
                                : argument == "DIR" ? output_folder.string()
                                                    : argument);
        }
        fs::remove(output);
        fs::remove_all(output_folder);
        fs::remove(mark);
        ToolRun result = run_tool(GetParam().path, arguments, "", [&] {
#ifdef FAILING_ALLOCATION_PATH
            setenv("LD_PRELOAD", FAILING_ALLOCATION_PATH, 1);
#endif
            setenv("FAILING_ALLOCATION_AT", std::to_string(failing_call).c_str(), 1);
            setenv("FAILING_ALLOCATION_MARK", mark.c_str(), 1);
        });
        if (fs::exists(output)) {
            const std::vector<uint8_t> bytes = file_bytes(output);
            result.output_text.append(bytes.begin(), bytes.end());
        }
        return result;
    }

    // What the output folder holds: each file's name and bytes.
    std::map<std::string, std::vector<uint8_t>> in_output_folder() const {
        std::map<std::string, std::vector<uint8_t>> files;
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(output_folder, error))
            files[entry.path().filename().string()] = file_bytes(entry.path());
        return files;
    }

    TemporaryFolder folder;
    TemporaryFolder marks;  // apart, so that the output's folder holds only what the tool leaves
    fs::path input = folder.write("song.xm", write_xm(square_wave_song({4, 8}, {0, 1})));
    fs::path output = folder.path() / "out.wav";
    fs::path output_folder = marks.path() / "batch";  // apart too: it may be left, empty
    fs::path other_input = marks.write("other.xm", write_xm(square_wave_song({8}, {0})));
    fs::path mark = marks.path() / "reached";
};

TEST_P(AllocationFailure, EachFailedAllocationEndsCleanly) {
#ifndef FAILING_ALLOCATION_PATH
    GTEST_SKIP() << "a sanitizer build: its runtime replaces malloc";
#endif
    const ToolRun expected = run(0);
    ASSERT_EQ(expected.exit_code, 0) << expected.error_text;
    const std::map<std::string, std::vector<uint8_t>> expected_batch = in_output_folder();
    int failing_call = 1;
    for (; failing_call <= MAX_CALLS; ++failing_call) {
        const ToolRun failed = run(failing_call);
        const bool reached = fs::exists(mark);
        SCOPED_TRACE("allocation " + std::to_string(failing_call) + " failed");
        EXPECT_EQ(failed.signal, 0) << failed.error_text;
        if (failed.exit_code == 0) {
            EXPECT_TRUE(failed.output_text == expected.output_text) << failed.error_text;
        } else {
            EXPECT_EQ(failed.exit_code, 1);
            EXPECT_EQ(std::count(failed.error_text.begin(), failed.error_text.end(), '\n'), 1) << failed.error_text;
        }
        std::vector<std::string> left = {"song.xm"};
        if (failed.exit_code == 0 && fs::exists(output)) left = {"out.wav", "song.xm"};
        EXPECT_EQ(folder.entries(), left) << failed.error_text;
        // A batch writes the modules it could whole, and nothing of the others.
        const std::map<std::string, std::vector<uint8_t>> batch = in_output_folder();
        if (failed.exit_code == 0) {
            EXPECT_TRUE(batch == expected_batch) << failed.error_text;
        }
        for (const auto& [name, bytes] : batch) {
            const auto written = expected_batch.find(name);
            EXPECT_TRUE(written != expected_batch.end() && written->second == bytes)
                << name << ": " << failed.error_text;
        }
        if (!reached) break;
        if (HasFailure()) break;  // one case shown, not a hundred like it
    }
    EXPECT_LE(failing_call, MAX_CALLS);
    std::printf("%s: %d allocations\n", GetParam().name, failing_call - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Tools, AllocationFailure,
    ::testing::Values(ToolCase{"Xminfo", XMINFO_PATH, {"IN"}}, ToolCase{"XminfoJson", XMINFO_PATH, {"--json", "IN"}},
                      ToolCase{"XmrenderToTheSongsEnd", XMRENDER_PATH, {"IN", "OUT"}},
                      ToolCase{"XmrenderSeconds", XMRENDER_PATH, {"IN", "OUT", "--seconds", "0.1"}},
                      ToolCase{"XmrenderStartTime", XMRENDER_PATH, {"IN", "OUT", "--start-time", "0.7"}},
                      ToolCase{"XmrenderToAPipe", XMRENDER_PATH, {"IN", "-", "--seconds", "0.1"}},
                      ToolCase{"XmrenderBatch", XMRENDER_PATH, {"--output-dir", "DIR", "-j", "2", "IN", "IN2"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
