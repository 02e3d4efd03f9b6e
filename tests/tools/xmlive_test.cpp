// xmlive: what the SDL2 disk driver records equals xmrender's render after the device's leading
// silence, but for the blocks the Sound system counted late; its keys, its meters and the
// terminal's settings through a pseudo-terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <regex>
#include <thread>

#include <reel/reel.h>

#include "tests/support/installed_modules.h"
#include "tests/tools/render_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<int16_t> samples_of(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

std::vector<int16_t> samples_of(const std::string& bytes) {
    return samples_of(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// Walks what the device played from the song's first sound on, block by block: each block is the
// render's next one, or one that played late, which sounds as the block one ring before it did
// (silence in the first round). Returns the late blocks it had to take; any other difference
// fails. With `silent_after`, the rest after the render's last block is silence or late blocks.
int64_t late_blocks_in(const std::vector<int16_t>& played, const std::vector<int16_t>& rendered, size_t block_samples,
                       size_t ring_blocks, bool silent_after) {
    const auto first_sound = [](const std::vector<int16_t>& samples) {
        return size_t(std::find_if(samples.begin(), samples.end(), [](int16_t s) { return s != 0; }) - samples.begin());
    };
    const size_t rendered_start = first_sound(rendered), played_start = first_sound(played);
    EXPECT_LT(rendered_start, rendered.size()) << "the render is silent";
    if (played_start < rendered_start || played_start == played.size()) {
        ADD_FAILURE() << "nothing played";
        return -1;
    }
    // Blocks are counted from the song's first: SDL may write silence of its own to the file before
    // the device starts playing the ring, so the file's start is no block boundary.
    const size_t offset = played_start - rendered_start;
    const auto block_at = [&](const std::vector<int16_t>& samples, size_t from) {
        from = std::min(samples.size(), from);
        return std::vector<int16_t>(samples.begin() + std::ptrdiff_t(from),
                                    samples.begin() + std::ptrdiff_t(std::min(samples.size(), from + block_samples)));
    };
    const auto played_block = [&](size_t index) { return block_at(played, offset + index * block_samples); };
    const auto stale = [&](size_t index) {
        const size_t back = ring_blocks * block_samples;
        return index * block_samples + offset >= back ? block_at(played, offset + index * block_samples - back)
                                                      : std::vector<int16_t>(block_samples, 0);
    };
    int64_t late = 0;
    size_t next = 0;
    const size_t rendered_blocks = (rendered.size() + block_samples - 1) / block_samples;
    for (size_t wanted = 0; wanted < rendered_blocks; ++next) {
        std::vector<int16_t> got = played_block(next);
        const std::vector<int16_t> expected = block_at(rendered, wanted * block_samples);
        if (got.size() < expected.size()) {
            ADD_FAILURE() << "the device stopped at block " << wanted << " of " << rendered_blocks;
            return -1;
        }
        got.resize(expected.size());
        if (got == expected) {
            ++wanted;
        } else if (got == stale(next)) {
            ++late;
        } else {
            ADD_FAILURE() << "block " << wanted << " of the render differs from block " << next << " played";
            return -1;
        }
    }
    for (; silent_after && offset + next * block_samples < played.size(); ++next) {
        std::vector<int16_t> got = played_block(next);
        if (std::all_of(got.begin(), got.end(), [](int16_t s) { return s == 0; })) continue;
        std::vector<int16_t> repeat = stale(next);
        repeat.resize(got.size());
        if (got != repeat) {
            ADD_FAILURE() << "sound after the end, at block " << next;
            return -1;
        }
        ++late;
    }
    return late;
}

struct LiveCase {
    std::string name;
    std::string module;  // a path, or empty for the fixture song
    std::vector<std::string> options;
    bool silent_after;  // the song's end: nothing after the render's last block
    int32_t rate = 44100;
};

class XmliveDisk : public ::testing::TestWithParam<LiveCase> {
protected:
    TemporaryFolder folder;
};

// Orders 0, 1, 2 of 4 rows, restart position 1: it ends after 12 rows and loops from order 1.
XmModule looping_song() {
    XmModule module = square_wave_song({4, 4, 4}, {0, 1, 2});
    module.restart_position = 1;
    return module;
}

TEST_P(XmliveDisk, PlaysWhatXmrenderRendersButForTheBlocksCountedLate) {
    const LiveCase& c = GetParam();
    const std::string module = c.module.empty() ? folder.write("song.xm", write_xm(looping_song())).string() : c.module;
    const fs::path recording = folder.path() / "played.raw";

    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"--verbose", module});
    const ToolRun live = run_tool(XMLIVE_PATH, arguments, "", [&] {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", recording.c_str(), 1);
    });
    ASSERT_EQ(live.exit_code, 0) << live.error_text;
    const int64_t reported_late = number_after(live.error_text, ": ([0-9]+) blocks played late\n");
    const int64_t ring_blocks = number_after(live.error_text, "a ring of ([0-9]+) blocks of");
    const int64_t block_frames = number_after(live.error_text, "blocks of ([0-9]+) frames");
    ASSERT_GE(reported_late, 0) << live.error_text;
    ASSERT_GT(ring_blocks, 0) << live.error_text;
    EXPECT_EQ(block_frames, reel_block_frames(c.rate));

    arguments = c.options;
    arguments.insert(arguments.end(), {"--format=raw", module, "-"});
    const ToolRun render = run_xmrender(arguments);
    ASSERT_EQ(render.exit_code, 0) << render.error_text;

    const int64_t late = late_blocks_in(samples_of(file_bytes(recording)), samples_of(render.output_text),
                                        2 * size_t(block_frames), size_t(ring_blocks), c.silent_after);
    EXPECT_GE(late, 0);
    EXPECT_LE(late, reported_late) << "blocks differ that the Sound system did not count late";
}

std::vector<LiveCase> live_cases() {
    return {
        {"UntilTheSongEnds", "", {}, true},
        {"LoopsTwice", "", {"--loops", "2"}, true},
        {"FromOrderTwo", "", {"--start=2"}, true},
        {"AtAnotherRate", "", {"--rate", "22050"}, true, 22050},
        {"ForSeconds", "", {"--seconds", "0.5"}, false},
    };
}

INSTANTIATE_TEST_SUITE_P(Fixtures, XmliveDisk, ::testing::ValuesIn(live_cases()),
                         [](const auto& info) { return info.param.name; });

std::vector<LiveCase> installed_cases() {
    std::vector<LiveCase> cases;
    for (const std::string& path : installed_modules()) {
        cases.push_back({installed_module_test_name(path), path, {"--seconds", "2"}, false});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Installed, XmliveDisk, ::testing::ValuesIn(installed_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(Xmlive, FileThatCannotBeLoadedIsNamedAndTheNextPlays) {
    TemporaryFolder folder;
    const fs::path bad = folder.write("bad.xm", {'M', 'T', 'h', 'd'});
    const fs::path good = folder.write("good.xm", write_xm(looping_song()));
    const fs::path recording = folder.path() / "played.raw";
    const ToolRun run = run_tool(XMLIVE_PATH, {bad.string(), "--seconds", "0.3", good.string()}, "", [&] {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", recording.c_str(), 1);
    });
    EXPECT_EQ(run.exit_code, 1);
    // The disk driver says what it does on standard error too.
    const std::string said = std::regex_replace(run.error_text, std::regex("CRITICAL:[^\n]*\n"), "");
    EXPECT_EQ(said, "xmlive: " + bad.string() + ": not an XM module\n");
    EXPECT_EQ(run.output_text, "");
    const std::vector<int16_t> played = samples_of(file_bytes(recording));
    EXPECT_TRUE(has_sound(played.data(), played.size()));
}

// xmlive on a pseudo-terminal of its own, as a shell would start it: its session, the terminal its
// controlling one, its process group in the foreground.
class Terminal {
public:
    // `program` is xmlive, or a shell that starts it.
    explicit Terminal(const std::vector<std::string>& arguments, const char* audio_driver = "dummy",
                      const char* program = XMLIVE_PATH, unsigned short columns = 200) {
        winsize size{};
        size.ws_col = columns;
        size.ws_row = 24;
        if (openpty(&master_, &side_, nullptr, nullptr, &size) != 0) {
            ADD_FAILURE() << "no pseudo-terminal";
            return;
        }
        tcgetattr(side_, &before_);
        child_ = fork();
        if (child_ == 0) {
            setsid();
            ioctl(side_, TIOCSCTTY, 0);
            for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(side_, stream);
            close(master_);
            close(side_);
            setenv("SDL_AUDIODRIVER", audio_driver, 1);
            const rlimit no_core{0, 0};  // SIGQUIT's default action dumps one
            setrlimit(RLIMIT_CORE, &no_core);
            std::vector<char*> argv{const_cast<char*>(program)};
            for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execv(program, argv.data());
            _exit(127);
        }
    }
    ~Terminal() {
        if (child_ > 0 && !ended_) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        close(master_);
        close(side_);
    }

    void type(const std::string& keys) { EXPECT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size())); }
    pid_t child() const { return child_; }

    // Reads what xmlive shows until `done` holds for its latest status line, or `seconds` pass.
    bool wait_for(const std::function<bool(const std::string&)>& done, double seconds = 5) {
        const auto give_up = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < give_up) {
            pollfd input{master_, POLLIN, 0};
            if (poll(&input, 1, 20) > 0) {
                char chunk[4096];
                const ssize_t got = read(master_, chunk, sizeof chunk);
                if (got > 0) shown_.append(chunk, size_t(got));
            }
            if (done(status())) return true;
        }
        return false;
    }
    // Reads what is shown until it holds `text`, or `seconds` pass.
    bool wait_for_text(const std::string& text, double seconds = 5) {
        return wait_for([&](const std::string&) { return shown_.find(text) != std::string::npos; }, seconds);
    }
    // The last whole status line shown.
    std::string status() const {
        const size_t end = shown_.rfind("\x1b[K");
        if (end == std::string::npos) return "";
        const size_t start = shown_.rfind('\r', end);
        return start == std::string::npos ? "" : shown_.substr(start + 1, end - start - 1);
    }
    // The last whole line of meters shown: it ends the status, below the status line.
    std::string meters() const {
        const size_t end = shown_.rfind("\x1b[J");
        if (end == std::string::npos) return "";
        const size_t start = shown_.rfind("\r\n", end);
        return start == std::string::npos ? "" : shown_.substr(start + 2, end - start - 2);
    }
    // The settings now; xmlive's keys are on when ICANON is off.
    termios settings() const {
        termios now{};
        tcgetattr(side_, &now);
        return now;
    }
    bool settings_as_before() const {
        const termios now = settings();
        return now.c_lflag == before_.c_lflag && now.c_iflag == before_.c_iflag && now.c_oflag == before_.c_oflag &&
               std::memcmp(now.c_cc, before_.c_cc, sizeof now.c_cc) == 0;
    }
    bool keys_on() const { return !(settings().c_lflag & ICANON); }
    // Waits for the end; the status as waitpid gives it, or -1 when it does not end in `seconds`.
    int wait_for_end(double seconds = 10) {
        const auto give_up = Clock::now() + std::chrono::duration<double>(seconds);
        int status = 0;
        while (Clock::now() < give_up) {
            wait_for([](const std::string&) { return false; }, 0.02);
            if (waitpid(child_, &status, WNOHANG) == child_) {
                ended_ = true;
                return status;
            }
        }
        return -1;
    }

private:
    int master_ = -1, side_ = -1;
    pid_t child_ = -1;
    bool ended_ = false;
    termios before_{};
    std::string shown_;
};

struct Position {
    int order = -1, pattern = -1, row = -1;
};

Position position_in(const std::string& status) {
    std::smatch match;
    Position position;
    if (std::regex_search(status, match, std::regex("order ([0-9]+)/[0-9]+  pattern ([0-9]+)  row ([0-9]+)"))) {
        position = {std::stoi(match[1].str()), std::stoi(match[2].str()), std::stoi(match[3].str())};
    }
    return position;
}

// The time heard that the status line shows, in seconds; -1 when it shows none.
double time_in(const std::string& status) {
    std::smatch match;
    if (!std::regex_search(status, match, std::regex("([0-9]+):([0-9]{2}\\.[0-9]) / "))) return -1;
    return std::stoi(match[1].str()) * 60 + std::stod(match[2].str());
}

class XmliveKeys : public ::testing::Test {
protected:
    // Four orders of 64 rows, a row every 120 ms.
    std::string module() {
        return folder.write("long.xm", write_xm(square_wave_song({64, 64, 64, 64}, {0, 1, 2, 3}))).string();
    }
    TemporaryFolder folder;
};

TEST_F(XmliveKeys, PauseHoldsTheRowArrowsChangeTheOrderQRestoresTheTerminal) {
    Terminal terminal({module()});
    ASSERT_TRUE(terminal.wait_for([](const std::string& s) { return position_in(s).row >= 2; })) << terminal.status();
    EXPECT_TRUE(terminal.keys_on());
    EXPECT_NE(terminal.status().find("long.xm"), std::string::npos) << terminal.status();

    terminal.type(" ");
    ASSERT_TRUE(terminal.wait_for([](const std::string& s) { return s.rfind("paused", 0) == 0; })) << terminal.status();
    // The row shown is the row heard: the ring mixed before the pause (about 400 ms) plays first.
    terminal.wait_for([](const std::string&) { return false; }, 0.7);
    const Position held = position_in(terminal.status());
    terminal.wait_for([](const std::string&) { return false; }, 0.7);  // six rows' time
    EXPECT_EQ(position_in(terminal.status()).row, held.row) << terminal.status();
    EXPECT_EQ(position_in(terminal.status()).order, held.order);

    terminal.type(" ");
    ASSERT_TRUE(terminal.wait_for([&](const std::string& s) {
        return s.find("paused") == std::string::npos && position_in(s).row > held.row;
    })) << terminal.status();

    terminal.type("\x1b[C");
    ASSERT_TRUE(terminal.wait_for([&](const std::string& s) { return position_in(s).order == held.order + 1; }, 2))
        << terminal.status();
    EXPECT_LT(position_in(terminal.status()).row, 10) << terminal.status();
    terminal.type("\x1bOC");  // the application-mode arrow
    ASSERT_TRUE(terminal.wait_for([&](const std::string& s) { return position_in(s).order == held.order + 2; }, 2))
        << terminal.status();
    terminal.type("\x1b[D");
    ASSERT_TRUE(terminal.wait_for([&](const std::string& s) { return position_in(s).order == held.order + 1; }, 2))
        << terminal.status();

    terminal.type("q");
    EXPECT_EQ(terminal.wait_for_end(), 0);
    EXPECT_TRUE(terminal.settings_as_before());
}

// ] and [ go 10 s forward and back from the time heard, and the status line follows: the song's
// 64-row orders last 7.68 s each. Back from less than 10 s goes to the start.
TEST_F(XmliveKeys, BracketsSeekTenSecondsFromTheTimeHeard) {
    Terminal terminal({module()});
    ASSERT_TRUE(terminal.wait_for([](const std::string& s) { return position_in(s).row >= 2; })) << terminal.status();
    const double before = time_in(terminal.status());
    ASSERT_GE(before, 0) << terminal.status();

    terminal.type("]");
    ASSERT_TRUE(terminal.wait_for([](const std::string& s) { return time_in(s) >= 10; }, 2)) << terminal.status();
    EXPECT_LT(time_in(terminal.status()), before + 11) << terminal.status();
    EXPECT_EQ(position_in(terminal.status()).order, 1) << terminal.status();
    // The row heard matches the time heard: 120 ms a row, from order 1's start at 7.68 s.
    const Position ahead = position_in(terminal.status());
    EXPECT_NEAR(ahead.row, (time_in(terminal.status()) - 7.68) / 0.12, 2) << terminal.status();

    terminal.type("[");
    ASSERT_TRUE(terminal.wait_for([](const std::string& s) { return time_in(s) >= 0 && time_in(s) < 8; }, 2))
        << terminal.status();
    EXPECT_GE(time_in(terminal.status()), before) << terminal.status();
    EXPECT_EQ(position_in(terminal.status()).order, 0) << terminal.status();

    ASSERT_TRUE(terminal.wait_for([](const std::string& s) { return time_in(s) >= 1.5; }, 5)) << terminal.status();
    terminal.type("[");
    ASSERT_TRUE(terminal.wait_for([](const std::string& s) { return time_in(s) >= 0 && time_in(s) < 1; }, 2))
        << terminal.status();

    terminal.type("q");
    EXPECT_EQ(terminal.wait_for_end(), 0);
    EXPECT_TRUE(terminal.settings_as_before());
}

// A second press before the first seek is heard goes on from where the first one went.
TEST_F(XmliveKeys, QuickPressesAddUp) {
    Terminal terminal({module()});
    ASSERT_TRUE(terminal.wait_for([](const std::string& s) { return position_in(s).row >= 2; })) << terminal.status();
    terminal.type("]]");
    ASSERT_TRUE(terminal.wait_for([](const std::string& s) { return time_in(s) >= 20; }, 2)) << terminal.status();
    EXPECT_LT(time_in(terminal.status()), 22) << terminal.status();
    EXPECT_EQ(position_in(terminal.status()).order, 2) << terminal.status();
    terminal.type("q");
    EXPECT_EQ(terminal.wait_for_end(), 0);
}

// A seek past the song's end ends it: xmlive goes on to the next file (none here) at once, not
// after the 7.68 s the song lasts.
TEST_F(XmliveKeys, SeekPastTheEndEndsTheSong) {
    Terminal terminal({folder.write("short.xm", write_xm(square_wave_song({64}, {0}))).string()});
    ASSERT_TRUE(terminal.wait_for([](const std::string& s) { return position_in(s).row >= 1; })) << terminal.status();
    terminal.type("]");
    EXPECT_EQ(terminal.wait_for_end(3), 0);
    EXPECT_TRUE(terminal.settings_as_before());
}

TEST_F(XmliveKeys, NextAndPreviousFile) {
    const std::string first = module();
    const std::string second = folder.write("other.xm", write_xm(square_wave_song({64}, {0}))).string();
    Terminal terminal({first, second});
    ASSERT_TRUE(terminal.wait_for([](const std::string& s) { return s.find("long.xm") != std::string::npos; }));
    terminal.type("n");
    ASSERT_TRUE(terminal.wait_for([](const std::string& s) { return s.find("other.xm") != std::string::npos; }));
    terminal.type("p");
    ASSERT_TRUE(terminal.wait_for([](const std::string& s) { return s.find("long.xm") != std::string::npos; }));
    terminal.type("\x1b");
    EXPECT_EQ(terminal.wait_for_end(), 0);
    EXPECT_TRUE(terminal.settings_as_before());
}

TEST_F(XmliveKeys, NamesShowAsUtf8WithoutControlCharacters) {
    XmModule song = square_wave_song({64}, {0});
    song.name = "Caf\xE9";  // Latin-1, as trackers store names
    const std::string path = folder.write("caf\xC3\xA9\x1B.xm", write_xm(song)).string();
    Terminal terminal({path});
    ASSERT_TRUE(terminal.wait_for([](const std::string& s) { return position_in(s).row >= 1; })) << terminal.status();
    const std::string status = terminal.status();
    EXPECT_NE(status.find("caf\xC3\xA9 .xm  \"Caf\xC3\xA9\""), std::string::npos) << status;
    terminal.type("q");
    EXPECT_EQ(terminal.wait_for_end(), 0);
}

// Ctrl-Z and `fg` in a shell with job control: the shell sets the terminal its own way while
// xmlive is stopped, and `fg` gives it back to xmlive with that shell's settings; xmlive's keys
// must work again, so that q alone quits.
TEST_F(XmliveKeys, KeysWorkAgainAfterCtrlZAndFg) {
    Terminal shell({"--norc", "--noprofile", "-i"}, "dummy", "/bin/bash");
    shell.type(std::string(XMLIVE_PATH) + " " + module() + "\n");
    ASSERT_TRUE(shell.wait_for([](const std::string& s) { return position_in(s).row >= 1; })) << shell.status();
    shell.type("\x1a");
    ASSERT_TRUE(shell.wait_for_text("Stopped"));
    shell.type("fg; echo \"ended $?\"\n");
    ASSERT_TRUE(shell.wait_for([](const std::string& s) { return position_in(s).row >= 2; })) << shell.status();
    shell.type("q");
    EXPECT_TRUE(shell.wait_for_text("ended 0"));
    shell.type("exit\n");
    EXPECT_EQ(shell.wait_for_end(), 0);
}

// The meters' line, one glyph a channel (groups of four apart): "x" for a bar of any height, "."
// for silence, "m" for a channel muted; "?" for anything else.
std::string meter_kinds(const std::string& meters) {
    static const std::vector<std::string> bars = {"\u2581", "\u2582", "\u2583", "\u2584",
                                                  "\u2585", "\u2586", "\u2587", "\u2588"};
    std::string kinds;
    for (size_t at = 0; at < meters.size();) {
        size_t next = at + 1;
        while (next < meters.size() && (static_cast<unsigned char>(meters[next]) & 0xC0) == 0x80) ++next;
        const std::string glyph = meters.substr(at, next - at);
        if (glyph == " ")
            kinds += ' ';
        else if (glyph == "\u00b7")
            kinds += '.';
        else if (glyph == "\u00d7")
            kinds += 'm';
        else
            kinds += std::find(bars.begin(), bars.end(), glyph) != bars.end() ? 'x' : '?';
        at = next;
    }
    return kinds;
}

// `channels` channels, with the square wave's note on each of `sounding` (from 0) at the start
// of every one of four 64-row patterns.
XmModule song_with_channels(uint16_t channels, const std::vector<int>& sounding) {
    XmModule module = square_wave_song({64, 64, 64, 64}, {0, 1, 2, 3});
    module.channels = channels;
    for (int pattern = 0; pattern < 4; ++pattern) {
        module.patterns[size_t(pattern)].cells.clear();
        for (int channel : sounding) module.cell(pattern, 0, channel) = {.note = 49, .instrument = 1};
    }
    return module;
}

// The recording's last `frames` frames are silent, and something before them is not.
void expect_silent_tail(const fs::path& recording, size_t frames) {
    const std::vector<int16_t> played = samples_of(file_bytes(recording));
    ASSERT_GT(played.size(), 2 * frames);
    EXPECT_TRUE(has_sound(played.data(), played.size() - 2 * frames));
    EXPECT_FALSE(has_sound(played.data() + played.size() - 2 * frames, 2 * frames));
}

// Records what xmlive plays through the SDL2 disk driver while the test lasts.
class DiskRecording {
public:
    explicit DiskRecording(const fs::path& path) { setenv("SDL_DISKAUDIOFILE", path.c_str(), 1); }
    ~DiskRecording() { unsetenv("SDL_DISKAUDIOFILE"); }
};

// Keys 1 to 9 and 0 mute and unmute channels 1 to 10: the meter of a muted channel shows it at
// once, and it is not heard once the ring mixed before the key has played. A key beyond the
// song's channels does nothing.
TEST_F(XmliveKeys, NumberKeysMuteChannelsAndTheMetersShowIt) {
    const fs::path recording = folder.path() / "played.raw";
    const DiskRecording disk(recording);
    const std::string song = folder.write("three.xm", write_xm(song_with_channels(3, {0}))).string();
    Terminal terminal({song}, "disk");
    ASSERT_TRUE(terminal.wait_for([&](const std::string& s) {
        return position_in(s).row >= 2 && meter_kinds(terminal.meters()) == "x..";
    })) << terminal.meters();

    terminal.type("3");
    ASSERT_TRUE(terminal.wait_for([&](const std::string&) { return meter_kinds(terminal.meters()) == "x.m"; }, 2))
        << terminal.meters();
    terminal.type("39");
    ASSERT_TRUE(terminal.wait_for([&](const std::string&) { return meter_kinds(terminal.meters()) == "x.."; }, 2))
        << terminal.meters();
    terminal.type("1");
    ASSERT_TRUE(terminal.wait_for([&](const std::string&) { return meter_kinds(terminal.meters()) == "m.."; }, 2))
        << terminal.meters();
    // Two seconds with the only sounding channel muted: the ring's 400 ms play out first.
    terminal.wait_for([](const std::string&) { return false; }, 2);
    EXPECT_EQ(meter_kinds(terminal.meters()), "m..");
    terminal.type("q");
    EXPECT_EQ(terminal.wait_for_end(), 0);
    expect_silent_tail(recording, 44100 / 4);
}

// + and - step the gain by 3 dB within the library's range, and it is heard: at -100 dB the
// square wave rounds to silence.
TEST_F(XmliveKeys, PlusAndMinusStepTheGainWithinItsRange) {
    const fs::path recording = folder.path() / "played.raw";
    const DiskRecording disk(recording);
    Terminal terminal({module()}, "disk");
    const auto gain_shown = [&](const std::string& gain) {
        return terminal.wait_for(
            [&](const std::string& s) { return s.find("  gain " + gain + "  ") != std::string::npos; }, 2);
    };
    ASSERT_TRUE(terminal.wait_for([](const std::string& s) { return position_in(s).row >= 2; })) << terminal.status();
    ASSERT_TRUE(gain_shown("0 dB")) << terminal.status();
    terminal.type("+");
    EXPECT_TRUE(gain_shown("+3 dB")) << terminal.status();
    terminal.type("==");
    EXPECT_TRUE(gain_shown("+9 dB")) << terminal.status();
    terminal.type(std::string(10, '+'));
    EXPECT_TRUE(gain_shown("+24 dB")) << terminal.status();
    terminal.type("-");
    EXPECT_TRUE(gain_shown("+21 dB")) << terminal.status();
    terminal.type(std::string(7, '-'));
    EXPECT_TRUE(gain_shown("0 dB")) << terminal.status();
    terminal.type(std::string(40, '-'));
    EXPECT_TRUE(gain_shown("-100 dB")) << terminal.status();
    terminal.wait_for([](const std::string&) { return false; }, 2);
    terminal.type("q");
    EXPECT_EQ(terminal.wait_for_end(), 0);
    expect_silent_tail(recording, 44100 / 4);
}

// One meter a channel, as many as the line holds: at 30 columns a line takes 29, which hold 24
// channels in six groups of four.
TEST_F(XmliveKeys, MetersShowAsManyChannelsAsTheTerminalHolds) {
    const std::string song = folder.write("forty.xm", write_xm(song_with_channels(40, {0, 5}))).string();
    struct Case {
        unsigned short columns;
        std::string kinds;
    };
    for (const Case& c : {Case{200, "x... .x.. .... .... .... .... .... .... .... ...."},
                          Case{30, "x... .x.. .... .... .... ...."}, Case{8, "x... .x"}}) {
        Terminal terminal({song}, "dummy", XMLIVE_PATH, c.columns);
        EXPECT_TRUE(terminal.wait_for([&](const std::string&) { return meter_kinds(terminal.meters()) == c.kinds; }))
            << c.columns << ": " << terminal.meters();
        terminal.type("q");
        EXPECT_EQ(terminal.wait_for_end(), 0);
    }
}

struct WayOut {
    const char* name;
    std::function<void(Terminal&)> act;
    std::vector<std::string> options;
    const char* audio_driver;
    int exit_code;  // -1: ended by `signal`
    int signal;
};

class XmliveWaysOut : public XmliveKeys, public ::testing::WithParamInterface<WayOut> {};

TEST_P(XmliveWaysOut, RestoreTheTerminal) {
    const WayOut& c = GetParam();
    std::vector<std::string> arguments = c.options;
    arguments.push_back(module());
    Terminal terminal(arguments, c.audio_driver);
    if (c.act) {
        ASSERT_TRUE(terminal.wait_for([](const std::string& s) { return position_in(s).row >= 1; }))
            << terminal.status();
        ASSERT_TRUE(terminal.keys_on());
        c.act(terminal);
    }
    const int status = terminal.wait_for_end();
    ASSERT_NE(status, -1) << "did not end";
    if (c.exit_code >= 0) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exit_code) << status;
    } else {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    }
    EXPECT_TRUE(terminal.settings_as_before());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, XmliveWaysOut,
    ::testing::Values(WayOut{"Q", [](Terminal& t) { t.type("q"); }, {}, "dummy", 0, 0},
                      WayOut{"Escape", [](Terminal& t) { t.type("\x1b"); }, {}, "dummy", 0, 0},
                      WayOut{"CtrlC", [](Terminal& t) { t.type("\x03"); }, {}, "dummy", -1, SIGINT},
                      WayOut{"Sigterm", [](Terminal& t) { kill(t.child(), SIGTERM); }, {}, "dummy", -1, SIGTERM},
                      WayOut{"Sighup", [](Terminal& t) { kill(t.child(), SIGHUP); }, {}, "dummy", -1, SIGHUP},
                      WayOut{"Sigquit", [](Terminal& t) { kill(t.child(), SIGQUIT); }, {}, "dummy", -1, SIGQUIT},
                      WayOut{"Sigusr1", [](Terminal& t) { kill(t.child(), SIGUSR1); }, {}, "dummy", -1, SIGUSR1},
                      WayOut{"EndOfTheList", nullptr, {"--seconds", "0.5"}, "dummy", 0, 0},
                      WayOut{"NoAudioOutput", nullptr, {}, "no-such-driver", 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
