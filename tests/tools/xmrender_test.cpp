// The xmrender executable: what it writes, when it stops, and what it leaves behind when it
// cannot finish.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "tests/support/installed_modules.h"
#include "tests/tools/end_cases.h"
#include "tests/tools/render_fixture.h"

namespace {

const size_t BLOCK_SAMPLES = 2 * size_t(reel_block_frames(44100));

size_t lines(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

class Xmrender : public ::testing::Test {
protected:
    fs::path write_module(const XmModule& module) { return folder.write("song.xm", write_xm(module)); }
    std::string output() const { return (folder.path() / "out.wav").string(); }
    // Waits for the temporary file beside the module: once it is there, the render is under way.
    bool render_under_way() const {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (folder.entries().size() < 2 && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return folder.entries().size() == 2;
    }
    TemporaryFolder folder;
};

class XmrenderSongEnd : public Xmrender, public ::testing::WithParamInterface<SongEndCase> {};

// The header states the length, and the length stops at the first frame of the tick at which the
// song ends: the frames of the ticks before it.
TEST_P(XmrenderSongEnd, WritesTheSongUpToTheTickAtWhichItEnds) {
    const SongEndCase& c = GetParam();
    const ToolRun run = run_xmrender({write_module(c.module).string(), output()});
    ASSERT_EQ(run.exit_code, 0) << run.error_text;
    EXPECT_EQ(run.error_text, "");
    const WavFile wav = read_wav(output());
    ASSERT_TRUE(wav.canonical) << wav.problem;
    EXPECT_EQ(int64_t(wav.samples.size()), 2 * c.frames());
    // No silence in front: the note of row 0 is heard in the first block.
    EXPECT_TRUE(has_sound(wav.samples.data(), std::min(wav.samples.size(), BLOCK_SAMPLES)));
    std::vector<int16_t> pulled = pulled_blocks(c.module, blocks_holding(c.frames()));
    pulled.resize(size_t(2 * c.frames()));
    EXPECT_TRUE(wav.samples == pulled) << "not the frames a pull player gives";
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"out.wav", "song.xm"}));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, XmrenderSongEnd, ::testing::ValuesIn(song_end_cases()),
                         [](const auto& info) { return info.param.name; });

TEST_F(Xmrender, SecondsGiveWholeBlocksWhetherOrNotTheSongHasEnded) {
    struct Case {
        const char* seconds;
        int64_t blocks;
    };
    const XmModule module = square_wave_song({4, 8}, {0, 1});  // ends after 72 blocks
    const fs::path input = write_module(module);
    const std::vector<int16_t> expected = pulled_blocks(module, 250);
    for (Case c : {Case{"5", 250}, Case{"0.01", 1}, Case{"1.5", 75}, Case{"1.0024", 51}}) {
        const ToolRun run = run_xmrender({input.string(), "--seconds", c.seconds, output()});
        ASSERT_EQ(run.exit_code, 0) << c.seconds << ": " << run.error_text;
        const WavFile wav = read_wav(output());
        ASSERT_TRUE(wav.canonical) << wav.problem;
        EXPECT_EQ(int64_t(wav.samples.size()), c.blocks * int64_t(BLOCK_SAMPLES)) << c.seconds;
        EXPECT_TRUE(std::equal(wav.samples.begin(), wav.samples.end(), expected.begin())) << c.seconds;
    }
}

// --start-time: the whole render's tail from the first block boundary at or after the time, to
// the song's end, or for --seconds (then past the song's end if need be); nothing, in a WAV file
// without frames, from the song's end on.
TEST_F(Xmrender, StartTimeRendersTheTailFromTheBlockBoundaryThere) {
    struct Case {
        const char* start_time;
        int64_t boundary;     // the first block boundary at or after it, in frames
        const char* seconds;  // --seconds, or null: to the song's end
        int64_t blocks;       // the blocks that --seconds asks for
        int32_t rate = 44100;
    };
    const XmModule module = square_wave_song({4, 8}, {0, 1});  // 72 ticks of 2.5 ÷ 125 s: 1.44 s
    const fs::path input = write_module(module);
    for (Case c :
         {Case{"0", 0, nullptr, 0}, Case{"0.5", 25 * 884, nullptr, 0}, Case{"0.0201", 2 * 884, nullptr, 0},
          Case{"1.42", 71 * 884, nullptr, 0}, Case{"1.43", 72 * 884, nullptr, 0}, Case{"1.44", 72 * 884, nullptr, 0},
          Case{"3600", 179593 * 884, nullptr, 0}, Case{"0.5", 25 * 884, "1", 50}, Case{"2", 100 * 884, "0.5", 25},
          Case{".5", 25 * 444, nullptr, 0, 22050}}) {
        const std::string rate = std::to_string(c.rate);
        const int64_t song_frames = 72 * (int64_t(c.rate) * 5 / 250);
        const int64_t block = reel_block_frames(c.rate);
        std::vector<std::string> arguments = {input.string(), output(), "--start-time", c.start_time, "--rate", rate};
        if (c.seconds) arguments.insert(arguments.end(), {"--seconds", c.seconds});
        const ToolRun tail = run_xmrender(arguments);
        ASSERT_EQ(tail.exit_code, 0) << c.start_time << ": " << tail.error_text;
        const WavFile wav = parse_wav(file_bytes(output()), uint32_t(c.rate));
        ASSERT_TRUE(wav.canonical) << c.start_time << ": " << wav.problem;

        std::vector<int16_t> whole;
        if (c.seconds) {
            whole = pulled_blocks(module, c.boundary / block + c.blocks, c.rate);
        } else {
            const ToolRun render = run_xmrender({input.string(), "-", "--format=raw", "--rate", rate});
            ASSERT_EQ(render.exit_code, 0) << render.error_text;
            ASSERT_EQ(int64_t(render.output_text.size()), 4 * song_frames);
            whole.resize(size_t(2 * song_frames));
            std::memcpy(whole.data(), render.output_text.data(), render.output_text.size());
        }
        const std::vector<int16_t> from_boundary(whole.begin() + std::min<ptrdiff_t>(whole.size(), 2 * c.boundary),
                                                 whole.end());
        EXPECT_TRUE(wav.samples == from_boundary)
            << c.start_time << ": " << wav.samples.size() / 2 << " frames, not " << from_boundary.size() / 2;
    }
}

TEST_F(Xmrender, StartTimeAndStartOrderTogetherAreAUsageError) {
    const std::string input = write_module(square_wave_song({4, 8}, {0, 1})).string();
    const ToolRun run = run_xmrender({input, output(), "--start=1", "--start-time=0.5"});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.error_text.rfind("xmrender: --start and --start-time cannot be given together\n", 0), 0u)
        << run.error_text;
}

// A pipe or a FIFO cannot seek: the module is read whole, and renders as from a regular file.
TEST_F(Xmrender, PipesAndFifosRenderWhatTheFileRenders) {
    const std::vector<uint8_t> module = write_xm(square_wave_song({4, 8}, {0, 1}));
    const fs::path file = folder.write("song.xm", module);
    const ToolRun expected = run_xmrender({file.string(), "-", "--seconds", "1"});
    ASSERT_EQ(expected.exit_code, 0) << expected.error_text;

    const ToolRun piped =
        run_tool(XMRENDER_PATH, {"/dev/stdin", "-", "--seconds", "1"}, std::string(module.begin(), module.end()));
    EXPECT_EQ(piped.exit_code, 0) << piped.error_text;
    EXPECT_TRUE(piped.output_text == expected.output_text);

    const ToolRun from_fifo = with_fifo_fed(folder.path() / "fifo", module, [&] {
        return run_xmrender({(folder.path() / "fifo").string(), "-", "--seconds", "1"});
    });
    EXPECT_EQ(from_fifo.exit_code, 0) << from_fifo.error_text;
    EXPECT_TRUE(from_fifo.output_text == expected.output_text);
}

TEST_F(Xmrender, UsageErrorsExitWithTwoAndWriteNothing) {
    const std::string input = write_module(square_wave_song({4}, {0})).string();
    const std::vector<std::vector<std::string>> cases = {
        {},
        {input},
        {input, output(), "third.wav"},
        {input, output(), "--loud"},
        {input, output(), "--seconds"},
        {input, output(), "--seconds", "0"},
        {input, output(), "--seconds", "-3"},
        {input, output(), "--seconds", "1e3"},
        {input, output(), "--seconds", "ten"},
        {input, output(), "--seconds", "100000"},
        {input, output(), "--seconds=2", "--seconds", "2"},
        {input, ""},
        {"", output()},
        {input, output(), "--format", "flac"},
        {input, output(), "--rate", "7999"},
        {input, output(), "--rate=96001"},
        {input, output(), "--loops", "0"},
        {input, output(), "--start", "first"},
        {input, output(), "--start-time", "-1"},
        {input, output(), "--start-time", "1:30"},
        {input, output(), "--start-time", "86400.5"},
        {input, output(), "--start-time", ""},
        {input, output(), "--jobs", "2"},
        {input, output(), "--output"},
        {input, "--output-dir", folder.path().string(), "--output-dir", folder.path().string()},
    };
    for (const std::vector<std::string>& arguments : cases) {
        const ToolRun run = run_xmrender(arguments);
        std::string shown;
        for (const std::string& argument : arguments) shown += argument + " ";
        EXPECT_EQ(run.exit_code, 2) << shown;
        EXPECT_EQ(run.error_text.rfind("xmrender: ", 0), 0u) << run.error_text;
        EXPECT_EQ(lines(run.error_text), 2u) << run.error_text;
        EXPECT_NE(run.error_text.find("\nTry 'xmrender --help' for more.\n"), std::string::npos) << run.error_text;
        EXPECT_EQ(folder.entries(), std::vector<std::string>{"song.xm"}) << shown;
    }
}

TEST_F(Xmrender, ModulesThatCannotBeLoadedAreNamedInOneLine) {
    std::vector<uint8_t> truncated = write_xm(square_wave_song({4}, {0}));
    truncated.resize(300);
    struct Case {
        fs::path input;
        const char* reason;
    };
    for (Case c : {Case{folder.path() / "missing.xm", "cannot open: No such file or directory"},
                   Case{folder.write("text.xm", {'M', 'T', 'h', 'd', '\n'}), "not an XM module"},
                   Case{folder.write("short.xm", truncated), "the data ends inside the song header"},
                   Case{folder.path(), "read error: Is a directory"}}) {
        const ToolRun run = run_xmrender({c.input.string(), output()});
        EXPECT_EQ(run.exit_code, 1) << c.input;
        EXPECT_EQ(run.error_text, "xmrender: " + c.input.string() + ": " + c.reason + "\n");
        EXPECT_FALSE(fs::exists(output()));
    }
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"short.xm", "text.xm"}));
}

TEST_F(Xmrender, OutputThatCannotBeCreatedIsNamedInOneLine) {
    const std::string input = write_module(square_wave_song({4}, {0})).string();
    const fs::path plain = folder.write("plain", {1});
    const fs::path locked = folder.path() / "locked";
    fs::create_directory(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    std::vector<fs::path> outputs = {folder.path() / "missing" / "out.wav", plain / "out.wav", folder.path()};
    // Permissions do not stop the superuser.
    if (access(locked.c_str(), W_OK) != 0) outputs.push_back(locked / "out.wav");
    for (const fs::path& path : outputs) {
        const ToolRun run = run_xmrender({input, path.string()});
        EXPECT_EQ(run.exit_code, 1) << path;
        EXPECT_EQ(run.error_text.rfind("xmrender: " + path.string() + ": cannot ", 0), 0u) << run.error_text;
        EXPECT_EQ(lines(run.error_text), 1u) << run.error_text;
    }
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"locked", "plain", "song.xm"}));
    EXPECT_TRUE(fs::is_empty(locked));
}

TEST_F(Xmrender, WriteErrorRemovesTheTemporaryFile) {
    const std::string input = write_module(square_wave_song({4}, {0})).string();
    // A file size limit fails a write part way, as a full disk would.
    const ToolRun run = run_xmrender({input, output(), "--seconds", "5"}, [] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{100000, 100000};
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.error_text, "xmrender: " + output() + ": cannot write: File too large\n");
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"song.xm"});
}

// Starts xmrender with `arguments` and its standard output on `output` (its standard error is
// thrown away); `output` is closed here. `in_child` runs in the child just before xmrender starts.
pid_t start_xmrender(const std::vector<std::string>& arguments, int output,
                     const std::function<void()>& in_child = {}) {
    const pid_t child = fork();
    if (child == 0) {
        // As a shell starts it: this process ignores SIGPIPE for the pipes it feeds.
        signal(SIGPIPE, SIG_DFL);
        if (in_child) in_child();
        const int null_device = open("/dev/null", O_RDWR);
        dup2(null_device, STDERR_FILENO);
        dup2(output >= 0 ? output : null_device, STDOUT_FILENO);
        const rlimit no_core{0, 0};  // SIGQUIT's default action dumps one
        setrlimit(RLIMIT_CORE, &no_core);
        std::vector<char*> argv{const_cast<char*>(XMRENDER_PATH)};
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(XMRENDER_PATH, argv.data());
        _exit(127);
    }
    if (output >= 0) close(output);
    return child;
}

// Waits for `child` to end; its status as waitpid gives it, or -1 when it has not ended within
// `seconds` (it is then killed).
int wait_for_end(pid_t child, int seconds) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < give_up) {
        if (waitpid(child, &status, WNOHANG) == child) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return -1;
}

// Whether `process` sleeps, as it does when a system call waits: /proc's state 'S'.
bool sleeping(pid_t process) {
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t name_end = text.rfind(')');
    return name_end != std::string::npos && name_end + 2 < text.size() && text[name_end + 2] == 'S';
}

// Every signal that would end the process, not SIGINT and SIGTERM alone.
TEST_F(Xmrender, StopSignalRemovesTheTemporaryFileAndEndsTheProcessByTheSignal) {
    const std::string input = write_module(square_wave_song({4}, {0})).string();
    for (int stop : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGQUIT, SIGPROF, SIGVTALRM, SIGXCPU,
                     SIGRTMIN}) {
        const pid_t child = start_xmrender({input, output(), "--seconds", "3000", "--rate", "96000"}, -1);
        ASSERT_TRUE(render_under_way()) << strsignal(stop);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // some data written
        kill(child, stop);
        const int status = wait_for_end(child, 5);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == stop) << strsignal(stop) << ": " << status;
        EXPECT_EQ(folder.entries(), std::vector<std::string>{"song.xm"}) << strsignal(stop);
        fs::remove(output());
        for (const std::string& name : folder.entries()) {
            if (name != "song.xm") fs::remove(folder.path() / name);
        }
    }
}

// Names in `folder` that begin with a dot: the temporary files of renders under way.
size_t temporary_files(const fs::path& folder) {
    size_t count = 0;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        count += entry.path().filename().string().front() == '.';
    return count;
}

// A batch renders on threads that never take the signal: the process ends by it all the same,
// while one thread writes and another waits to open a FIFO without a reader, and removes every
// temporary file.
TEST_F(Xmrender, StopSignalEndsABatchAndRemovesEveryTemporaryFile) {
    const std::string module = write_module(square_wave_song({4}, {0})).string();
    const fs::path in = folder.path() / "in";
    const fs::path out = folder.path() / "out";
    std::vector<std::string> inputs;
    for (const char* name : {"a.xm", "b.xm", "c.xm"}) {
        fs::create_directories(in);
        fs::copy_file(module, in / name, fs::copy_options::overwrite_existing);
        inputs.push_back((in / name).string());
    }
    for (bool fifo : {false, true}) {
        for (int stop : {SIGTERM, SIGHUP}) {
            fs::remove_all(out);
            fs::create_directories(out);
            if (fifo) {
                ASSERT_EQ(mkfifo((out / "b.wav").c_str(), 0600), 0);
            }
            std::vector<std::string> arguments = {"--output-dir", out.string(), "-j", "2", "--seconds", "3000"};
            arguments.insert(arguments.end(), inputs.begin(), inputs.end());
            const pid_t child = start_xmrender(arguments, -1);
            // Two renders under way, or one and the wait for the FIFO.
            const size_t under_way = fifo ? 1 : 2;
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (temporary_files(out) < under_way && std::chrono::steady_clock::now() < give_up)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_EQ(temporary_files(out), under_way) << strsignal(stop);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));  // some data written
            kill(child, stop);
            const int status = wait_for_end(child, 5);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == stop)
                << strsignal(stop) << (fifo ? " with a FIFO: " : ": ") << status;
            std::vector<std::string> left;
            for (const fs::directory_entry& entry : fs::directory_iterator(out))
                left.push_back(entry.path().filename().string());
            EXPECT_EQ(left, fifo ? std::vector<std::string>{"b.wav"} : std::vector<std::string>{}) << strsignal(stop);
        }
    }
}

// A signal ignored from the start, as SIGHUP under nohup, stays ignored.
TEST_F(Xmrender, SignalIgnoredFromTheStartStaysIgnored) {
    const std::string input = write_module(square_wave_song({4}, {0})).string();
    const pid_t child = start_xmrender({input, output(), "--seconds", "3000"}, -1, [] { signal(SIGHUP, SIG_IGN); });
    ASSERT_TRUE(render_under_way());
    kill(child, SIGHUP);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(child, SIGTERM);
    const int status = wait_for_end(child, 5);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"song.xm"});
}

// Opening a FIFO without a reader and writing to a pipe nobody reads wait in the system; SIGTERM
// and SIGINT end them all the same.
TEST_F(Xmrender, StopSignalEndsAWaitForAFifoOrAPipe) {
    const std::string input = write_module(square_wave_song({4}, {0})).string();
    const fs::path fifo = folder.path() / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (int stop : {SIGTERM, SIGINT}) {
        for (bool to_fifo : {true, false}) {
            int ends[2] = {-1, -1};
            if (!to_fifo) {
                ASSERT_EQ(pipe(ends), 0);
            }
            const pid_t child = start_xmrender({input, to_fifo ? fifo.string() : "-", "--seconds", "600"}, ends[1]);
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!sleeping(child) && std::chrono::steady_clock::now() < give_up) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            kill(child, stop);
            const int status = wait_for_end(child, 5);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == stop)
                << strsignal(stop) << (to_fifo ? " at the FIFO: " : " at the pipe: ") << status;
            if (!to_fifo) close(ends[0]);
        }
    }
}

// The game modules Debian installs, five seconds each.
class XmrenderInstalled : public ::testing::TestWithParam<std::string> {};

TEST_P(XmrenderInstalled, RendersFiveSecondsWithSound) {
    TemporaryFolder folder;
    const fs::path output = folder.path() / "out.wav";
    const ToolRun run = run_xmrender({GetParam(), output.string(), "--seconds", "5"});
    ASSERT_EQ(run.exit_code, 0) << run.error_text;
    EXPECT_EQ(run.error_text, "");
    const WavFile wav = read_wav(output);
    ASSERT_TRUE(wav.canonical) << wav.problem;
    EXPECT_EQ(wav.samples.size(), 250 * BLOCK_SAMPLES);
    EXPECT_TRUE(has_sound(wav.samples.data(), wav.samples.size()));
}

INSTANTIATE_TEST_SUITE_P(Installed, XmrenderInstalled, ::testing::ValuesIn(installed_modules()),
                         [](const auto& info) { return installed_module_test_name(info.param); });

}  // namespace
