/*
 * Builds small test songs, plays them through the reel library, reads WAV files back, and runs
 * tool executables as child processes. A song goes from square_wave_song to write_xm and load_xm,
 * and pulled_blocks plays it in a pull player of its own. run_tool connects three pipes to a
 * forked child, writes all of the input before it reads anything, then drains standard error and
 * standard output together until both reach end of file, and only then waits for the exit status.
 * TemporaryFolder makes its folder in the constructor and removes it in the destructor, so every
 * path it hands out lives only as long as the object.
 */
#include "tests/tools/render_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

SongPtr load_xm(const XmModule& module) {
    const std::vector<uint8_t> bytes = write_xm(module);
    // No load report is passed, so any warning from the load is dropped.
    return SongPtr(reel_song_load_from_memory(bytes.data(), bytes.size(), nullptr));
}

PlayerPtr open_pull_player(int32_t rate) {
    const reel_player_options options = reel_player_default_options(rate);
    return PlayerPtr(reel_player_open(&options, nullptr));
}

std::vector<int16_t> pulled_blocks(const XmModule& module, int64_t blocks, int32_t rate, int32_t start_order) {
    const SongPtr song = load_xm(module);
    const PlayerPtr player = open_pull_player(rate);
    // EXPECT rather than ASSERT, because the function returns a value; on failure the caller gets
    // an empty vector.
    EXPECT_TRUE(song && player);
    if (!song || !player) return {};
    EXPECT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);
    // The position is set after play, once the song is in the player; for order 0 no call is made.
    if (start_order > 0) {
        EXPECT_EQ(reel_song_set_position(song.get(), start_order, 0), REEL_OK);
    }
    // Two int16 values per stereo frame: 2 blocks at 44,100 Hz give 2 × 2 × 884 = 3,536 values,
    // and the render is asked for half that many frames.
    std::vector<int16_t> samples(size_t(blocks) * 2 * size_t(reel_block_frames(rate)));
    EXPECT_EQ(reel_player_render(player.get(), samples.data(), int32_t(samples.size() / 2)),
              int32_t(samples.size() / 2));
    return samples;
}

XmModule square_wave_song(const std::vector<uint16_t>& rows, const std::vector<uint8_t>& orders) {
    XmModule module;
    module.channels = 2;
    module.orders = orders;
    for (uint16_t count : rows) module.patterns.push_back(XmPattern{.rows = count});
    // Row 0, channel 0 of each pattern plays note 49 with instrument 1, the only instrument added
    // below.
    for (size_t p = 0; p < rows.size(); ++p) module.cell(int(p), 0, 0) = {.note = 49, .instrument = 1};
    XmInstrument& square = module.instruments.emplace_back();
    // Four samples at +100 and four at -100 make a square wave with a period of 8 samples; the
    // forward loop over all eight keeps it sounding for as long as the note lasts.
    square.samples.push_back(XmSample{.pcm = {100, 100, 100, 100, -100, -100, -100, -100},
                                      .loop = XmLoop::forward,
                                      .loop_start = 0,
                                      .loop_length = 8});
    return module;
}

// At 125 bpm: 220,500 / 250 = 882 frames. At 150 bpm: 220,500 / 300 = 735.
int64_t frames_per_tick(int32_t bpm) { return int64_t(44100) * 5 / (2 * bpm); }

int64_t blocks_holding(int64_t frames, int32_t rate) {
    const int64_t block = reel_block_frames(rate);
    // Rounds up: 1,770 frames in 884-frame blocks gives (1,770 + 883) / 884 = 3 blocks.
    return (frames + block - 1) / block;
}

namespace {

// Reads little-endian, the byte order of the WAV header.
uint32_t u16(const std::vector<uint8_t>& bytes, size_t at) { return bytes[at] | uint32_t(bytes[at + 1]) << 8; }
uint32_t u32(const std::vector<uint8_t>& bytes, size_t at) { return u16(bytes, at) | u16(bytes, at + 2) << 16; }
bool tag(const std::vector<uint8_t>& bytes, size_t at, const char* text) {
    // Compares exactly four bytes; the text needs no terminator within them.
    return std::memcmp(bytes.data() + at, text, 4) == 0;
}

}  // namespace

std::vector<uint8_t> file_bytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened reads as no bytes.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

WavFile read_wav(const fs::path& path) { return parse_wav(file_bytes(path)); }

WavFile parse_wav(const std::vector<uint8_t>& bytes, uint32_t rate) {
    WavFile wav;
    if (bytes.size() < 44) {
        wav.problem = "shorter than a header: " + std::to_string(bytes.size()) + " bytes";
        return wav;
    }
    // Read first because the RIFF size check below needs it.
    const uint32_t data_bytes = u32(bytes, 40);
    struct Field {
        const char* name;
        bool right;
    };
    // Fields are checked in file order, and the first wrong one is named. The RIFF size is 36 +
    // data size, which is the header after its first 8 bytes. The byte rate is rate × 4 for two
    // 16-bit channels. Data size must equal every byte after the header, so a file with trailing
    // bytes is rejected.
    for (Field field : {Field{"RIFF", tag(bytes, 0, "RIFF")}, Field{"RIFF size", u32(bytes, 4) == 36 + data_bytes},
                        Field{"WAVE", tag(bytes, 8, "WAVE")}, Field{"fmt ", tag(bytes, 12, "fmt ")},
                        Field{"fmt size", u32(bytes, 16) == 16}, Field{"PCM", u16(bytes, 20) == 1},
                        Field{"channels", u16(bytes, 22) == 2}, Field{"rate", u32(bytes, 24) == rate},
                        Field{"byte rate", u32(bytes, 28) == rate * 4}, Field{"block align", u16(bytes, 32) == 4},
                        Field{"bits", u16(bytes, 34) == 16}, Field{"data", tag(bytes, 36, "data")},
                        Field{"data size", data_bytes == bytes.size() - 44}}) {
        if (!field.right) {
            wav.problem = std::string("wrong ") + field.name;
            return wav;
        }
    }
    wav.canonical = true;
    wav.samples.resize(data_bytes / 2);
    // An empty render has no samples, and memcpy takes no null pointer even for no bytes.
    if (!wav.samples.empty()) std::memcpy(wav.samples.data(), bytes.data() + 44, wav.samples.size() * 2);
    return wav;
}

TemporaryFolder::TemporaryFolder() {
    // mkdtemp replaces the XXXXXX in place, which is why the string's own buffer is passed.
    std::string name = (fs::temp_directory_path() / "xmrender_test.XXXXXX").string();
    // A failure is recorded, but construction goes on.
    if (mkdtemp(name.data()) == nullptr) ADD_FAILURE() << "cannot make a temporary folder";
    path_ = name;
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code error;
    // Owner permissions are added back first so that remove_all can enter the folder even if a
    // test took them away; the error_code overloads keep the destructor from throwing.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(path_, error);
}

std::vector<std::string> TemporaryFolder::entries() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(path_)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration order is unspecified; sorting makes the result comparable.
    std::sort(names.begin(), names.end());
    return names;
}

fs::path TemporaryFolder::write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const fs::path path = path_ / name;
    // Write errors are not reported; a test sees them only through the file's contents.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

ToolRun run_tool(const std::string& path, const std::vector<std::string>& arguments, const std::string& input,
                 const std::function<void()>& in_child) {
    int error_pipe[2], output_pipe[2], input_pipe[2];
    // When a pipe cannot be made, the result is a default ToolRun with exit code -1.
    if (pipe(error_pipe) != 0 || pipe(output_pipe) != 0 || pipe(input_pipe) != 0) return {};
    const pid_t child = fork();
    // In the child, the pipe ends are moved onto descriptors 0 to 2 and all six originals are
    // closed. A copy of input_pipe[1] left open would keep the child's standard input from ever
    // reaching end of file.
    if (child == 0) {
        dup2(error_pipe[1], STDERR_FILENO);
        dup2(output_pipe[1], STDOUT_FILENO);
        dup2(input_pipe[0], STDIN_FILENO);
        for (int end : {error_pipe[0], error_pipe[1], output_pipe[0], output_pipe[1], input_pipe[0], input_pipe[1]})
            close(end);
        // Runs after the redirection, so anything it prints goes into the pipes.
        if (in_child) in_child();
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        // Reached only if execv fails.
        _exit(127);
    }
    // The parent closes the child's ends; if it kept the write ends open, its reads below would
    // never see end of file.
    close(error_pipe[1]);
    close(output_pipe[1]);
    close(input_pipe[0]);
    // The input all at once: the tools read it before they write much.
    signal(SIGPIPE, SIG_IGN);
    for (size_t at = 0; at < input.size();) {
        const ssize_t put = write(input_pipe[1], input.data() + at, input.size() - at);
        if (put <= 0) break;
        at += size_t(put);
    }
    // Closing the write end gives the child end of file on its standard input.
    close(input_pipe[1]);
    ToolRun run;
    pollfd ends[2] = {{error_pipe[0], POLLIN, 0}, {output_pipe[0], POLLIN, 0}};
    std::string* texts[2] = {&run.error_text, &run.output_text};
    // Both streams are drained together, so a child that fills one pipe while the parent waits on
    // the other cannot stall; an end whose descriptor is set to -1 is skipped by poll.
    for (int open_ends = 2; open_ends > 0;) {
        if (poll(ends, 2, -1) < 0) break;
        for (int k = 0; k < 2; ++k) {
            // POLLHUP is also taken, because a closed pipe can report hang-up without POLLIN; the
            // read then returns 0 and the end is closed.
            if (ends[k].fd < 0 || !(ends[k].revents & (POLLIN | POLLHUP))) continue;
            char chunk[65536];
            const ssize_t got = read(ends[k].fd, chunk, sizeof chunk);
            if (got > 0) {
                texts[k]->append(chunk, size_t(got));
            } else {
                close(ends[k].fd);
                ends[k].fd = -1;
                --open_ends;
            }
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    // After a signal, exit_code stays -1 and signal is set.
    if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    return run;
}

ToolRun run_xmrender(const std::vector<std::string>& arguments, const std::function<void()>& in_child) {
    // With empty input, the child's standard input reaches end of file at once.
    return run_tool(XMRENDER_PATH, arguments, "", in_child);
}

ToolRun with_fifo_fed(const fs::path& fifo, const std::vector<uint8_t>& bytes, const std::function<ToolRun()>& run) {
    // Fails if something already exists at the path.
    if (mkfifo(fifo.c_str(), 0600) != 0) {
        ADD_FAILURE() << "mkfifo " << fifo;
        return {};
    }
    // Opening the FIFO write-only blocks until a reader opens it. The lambda captures by
    // reference, and the thread is joined before the function returns.
    std::thread writer([&] {
        const int descriptor = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        for (size_t at = 0; descriptor >= 0 && at < bytes.size();) {
            const ssize_t put = write(descriptor, bytes.data() + at, bytes.size() - at);
            if (put <= 0) break;
            at += size_t(put);
        }
        close(descriptor);
    });
    // A reader that closes before all bytes are written makes write fail with EPIPE instead of
    // raising a signal.
    signal(SIGPIPE, SIG_IGN);
    const ToolRun result = run();
    // A reader of our own lets the writer's open return when `run` never opened the FIFO.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer.join();
    close(reader);
    return result;
}

int64_t number_after(const std::string& text, const std::string& pattern) {
    std::smatch match;
    // Returns -1 when nothing matches; otherwise group 1 is converted as a decimal integer.
    if (!std::regex_search(text, match, std::regex(pattern))) return -1;
    return std::stoll(match[1].str());
}

bool has_sound(const int16_t* samples, size_t count) {
    return std::any_of(samples, samples + count, [](int16_t sample) { return sample != 0; });
}
