// The SDL2 stream on SDL's dummy and disk audio drivers: SDL's own audio thread pulls the player
// as a sound card's would, and the disk driver writes what it was given to a file we read back.
#include <gtest/gtest.h>

#include <reel/reel.h>
#include <reel/sdl_output.h>

#include <SDL.h>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/sound/player_fixture.h"

namespace {

// Sample rate shared by every player in these tests, including the one rendering the reference.
constexpr int32_t RATE = 44100;

// Deleter that lets StreamPtr close the stream, which also stops SDL's audio, when it is reset or
// goes out of scope.
struct StreamClose {
    void operator()(reel_sdl_stream* stream) const { reel_sdl_stream_close(stream); }
};
using StreamPtr = std::unique_ptr<reel_sdl_stream, StreamClose>;

// Deleter that lets SongPtr free a loaded song.
struct SongFree {
    void operator()(reel_song* song) const { reel_song_free(song); }
};
using SongPtr = std::unique_ptr<reel_song, SongFree>;

// Writes the module to XM bytes and loads them from memory; a failed load is marked as a test
// failure and comes back as a null SongPtr.
SongPtr load(const XmModule& module) {
    const std::vector<uint8_t> bytes = write_xm(module);
    SongPtr song(reel_song_load_from_memory(bytes.data(), bytes.size(), nullptr));
    EXPECT_NE(song, nullptr);
    return song;
}

// The first field carries the struct's own size and the rest start at zero; a failed call fails
// the test and returns the zeroed time.
reel_player_time player_time(reel_player* player) {
    reel_player_time time{sizeof time, 0, 0, 0};
    EXPECT_EQ(reel_player_get_time(player, &time), REEL_OK);
    return time;
}

// Waits up to ten seconds for `done`, which SDL's audio thread brings about; false if it never is.
bool wait_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        // Polls every millisecond instead of blocking, because only SDL's thread changes what the
        // condition reads.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class SdlStreamTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
    void TearDown() override { SDL_Quit(); }

    StreamPtr open_stream(reel_player* player, int32_t buffer_frames) {
        // Preset to an error other than REEL_OK, so the check below passes only if the open itself
        // writes REEL_OK.
        reel_error error = REEL_ERROR_OTHER_PLAYER;
        StreamPtr stream(reel_sdl_stream_open(player, buffer_frames, &error));
        EXPECT_EQ(error, REEL_OK) << reel_error_text(error) << ": " << SDL_GetError();
        return stream;
    }
};

// The parameter is the buffer size in frames passed to reel_sdl_stream_open.
class BufferSizes : public SdlStreamTest, public ::testing::WithParamInterface<int32_t> {};

// SDL's thread asks for exactly one buffer at a time (the steps of the frames rendered, of which
// the test sees most one by one), and the Song moves on while the test waits.
TEST_P(BufferSizes, PlayAPulledPlayerABufferAtATime) {
    // A requested size of 0 is expected to open with 1024 frames a buffer, the size the steps are
    // checked against.
    const int32_t buffer_frames = GetParam() == 0 ? 1024 : GetParam();
    SongPtr song = load(busy_module(4, 125, 1));
    PlayerPtr player = open_pull_player(RATE);
    ASSERT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);
    StreamPtr stream = open_stream(player.get(), GetParam());
    ASSERT_NE(stream, nullptr);
    std::vector<int64_t> steps;
    int64_t rendered = 0;
    // Each poll records how far the rendered count moved since the last one; the wait ends once
    // the song has played four buffers' worth of frames, for example 4096 frames at 1024.
    EXPECT_TRUE(wait_until([&] {
        const int64_t now = player_time(player.get()).rendered;
        if (now != rendered) steps.push_back(now - rendered);
        rendered = now;
        reel_song_time time{sizeof time, 0, 0, 0, 0};
        return reel_song_get_time(song.get(), &time) == REEL_OK && time.frames >= 4 * buffer_frames;
    }));
    ASSERT_FALSE(steps.empty());
    // The smallest step must be exactly one buffer and every step a whole number of them, since a
    // poll can miss several callbacks between two reads.
    EXPECT_EQ(*std::min_element(steps.begin(), steps.end()), buffer_frames);
    for (const int64_t step : steps) EXPECT_EQ(step % buffer_frames, 0) << step;
    // Closing must stop SDL's audio and its callback: the rendered count read after the close must
    // not move during the next 50 ms.
    stream.reset();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "closing stops the audio subsystem it started";
    rendered = player_time(player.get()).rendered;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(player_time(player.get()).rendered, rendered) << "no callback runs after the close";
}

// 0 asks for the default size; 256 and 8192 are the smallest and largest sizes these tests see the
// open accept.
INSTANTIATE_TEST_SUITE_P(Frames, BufferSizes, ::testing::Values(0, 256, 8192));

TEST_F(SdlStreamTest, RefusesBufferSizesSdlWouldNotKeep) {
    PlayerPtr player = open_pull_player(RATE);
    // Each lies below 256, above 8192, or between them without being a power of two; every one
    // fails with a range error and leaves SDL's audio off.
    for (const int32_t frames : {-256, 1, 128, 255, 257, 384, 1000, 16384}) {
        reel_error error = REEL_OK;
        EXPECT_EQ(reel_sdl_stream_open(player.get(), frames, &error), nullptr) << frames;
        EXPECT_EQ(error, REEL_ERROR_RANGE) << frames;
    }
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

// SDL's buffer holds 16-bit stereo frames: a float or mono player would write past or short of it.
TEST_F(SdlStreamTest, RefusesPlayersInAnotherFormat) {
    for (const int32_t format : {REEL_FORMAT_F32_STEREO, REEL_FORMAT_S16_MONO}) {
        reel_player_options options = reel_player_default_options(RATE);
        options.format = format;
        // Opened with default options except for the format; passing a null error pointer is
        // accepted here.
        PlayerPtr player(reel_player_open(&options, nullptr));
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(reel_player_format(player.get()), format);
        reel_error error = REEL_OK;
        EXPECT_EQ(reel_sdl_stream_open(player.get(), 256, &error), nullptr) << format;
        EXPECT_EQ(error, REEL_ERROR_RANGE) << format;
    }
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

TEST_F(SdlStreamTest, RefusesPlayersItCannotPull) {
    reel_error error = REEL_OK;
    // A null player fails with REEL_ERROR_NULL, and the error pointer may itself be null.
    EXPECT_EQ(reel_sdl_stream_open(nullptr, 256, &error), nullptr);
    EXPECT_EQ(error, REEL_ERROR_NULL);
    EXPECT_EQ(reel_sdl_stream_open(nullptr, 256, nullptr), nullptr) << "the error is optional";

    TestDevice device;
    // A player fed by a device's mixing thread cannot also be pulled by SDL's thread.
    PlayerPtr threaded = open_threaded_player(device, RATE);
    EXPECT_EQ(reel_sdl_stream_open(threaded.get(), 256, &error), nullptr);
    EXPECT_EQ(error, REEL_ERROR_NOT_PULLED);

    PlayerPtr without_output = open_pull_player(RATE);
    // After a reopen with a null argument the player has no output, and the stream refuses it with
    // REEL_ERROR_NO_OUTPUT.
    ASSERT_EQ(reel_player_reopen(without_output.get(), nullptr), REEL_OK);
    EXPECT_EQ(reel_sdl_stream_open(without_output.get(), 256, &error), nullptr);
    EXPECT_EQ(error, REEL_ERROR_NO_OUTPUT);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

// SDL's default output goes to one of the device and the streams at a time.
TEST_F(SdlStreamTest, OneOfTheDeviceAndAStreamAtATime) {
    PlayerPtr first = open_pull_player(RATE);
    PlayerPtr second = open_pull_player(RATE);
    StreamPtr stream = open_stream(first.get(), 256);
    ASSERT_NE(stream, nullptr);
    reel_error error = REEL_OK;
    // While the first stream holds SDL's output, a second stream and a player on the SDL device
    // are both refused with device errors.
    EXPECT_EQ(reel_sdl_stream_open(second.get(), 256, &error), nullptr);
    EXPECT_EQ(error, REEL_ERROR_DEVICE);
    reel_player_options options = reel_player_default_options(RATE);
    options.device = reel_sdl_output_device();
    EXPECT_EQ(reel_player_open(&options, &error), nullptr);
    EXPECT_EQ(error, REEL_ERROR_DEVICE);

    // Closing the stream frees the output for the device player, which in turn keeps the second
    // stream out until it too is closed.
    stream.reset();
    PlayerPtr threaded(reel_player_open(&options, &error));
    ASSERT_NE(threaded, nullptr) << "the close gave the output back";
    EXPECT_EQ(reel_sdl_stream_open(second.get(), 256, &error), nullptr);
    EXPECT_EQ(error, REEL_ERROR_DEVICE);
    threaded.reset();
    EXPECT_NE(open_stream(second.get(), 256), nullptr);
}

TEST_F(SdlStreamTest, DriverThatCannotOpenLeavesAudioStopped) {
    // With a driver SDL cannot find, the open fails and shuts audio down again; it also gives up
    // its claim, so after switching back to the dummy driver the same player opens a stream.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    PlayerPtr player = open_pull_player(RATE);
    reel_error error = REEL_OK;
    EXPECT_EQ(reel_sdl_stream_open(player.get(), 256, &error), nullptr);
    EXPECT_EQ(error, REEL_ERROR_DEVICE);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    EXPECT_NE(open_stream(player.get(), 256), nullptr) << "a failed open gives the output back";
}

// The disk driver writes each buffer it is given to a file: what the stream played is the
// Song's render, then silence once it has ended. SDL plays silence while a device it has just
// opened is still paused, so whole buffers of it may come first.
TEST_F(SdlStreamTest, PlaysTheRenderThenSilenceAfterTheEnd) {
    // The process id keeps concurrent runs from sharing one capture file in the temporary
    // directory.
    const std::string path = ::testing::TempDir() + "sdl_stream_test_" + std::to_string(getpid()) + ".raw";
    // The disk driver writes every buffer SDL's thread fills to the file named here instead of
    // playing it.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    const reel_end_rule rule{sizeof rule, 0, 20000};
    const XmModule module = busy_module(4, 125, 2);
    constexpr int32_t BUFFER_FRAMES = 256;

    std::vector<int16_t> expected;
    {
        // The reference comes from a separate player that is pulled directly, 256 frames at a
        // time, until render returns zero or an error.
        SongPtr song = load(module);
        ASSERT_EQ(reel_song_set_end_rule(song.get(), &rule), REEL_OK);
        PlayerPtr player = open_pull_player(RATE);
        ASSERT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);
        std::vector<int16_t> buffer(2 * BUFFER_FRAMES);
        int32_t count;
        while ((count = reel_player_render(player.get(), buffer.data(), BUFFER_FRAMES)) > 0) {
            expected.insert(expected.end(), buffer.begin(), buffer.begin() + 2 * count);
        }
        ASSERT_GT(expected.size(), 0u);
    }
    const auto sounding = [](int16_t value) { return value != 0; };
    // first_sound counts int16 values, two per frame, so the bound 2 * BUFFER_FRAMES keeps it
    // inside the first 256-frame buffer.
    const auto first_sound = std::find_if(expected.begin(), expected.end(), sounding) - expected.begin();
    ASSERT_LT(first_sound, 2 * BUFFER_FRAMES) << "the render sounds in its first buffer";

    SongPtr song = load(module);
    ASSERT_EQ(reel_song_set_end_rule(song.get(), &rule), REEL_OK);
    PlayerPtr player = open_pull_player(RATE);
    ASSERT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);
    StreamPtr stream = open_stream(player.get(), BUFFER_FRAMES);
    ASSERT_NE(stream, nullptr);
    // Several buffers past the end, beyond what the driver's file may still hold unwritten.
    const uintmax_t wanted_bytes = expected.size() * sizeof(int16_t) + 16 * BUFFER_FRAMES * 4;
    EXPECT_TRUE(wait_until([&] {
        std::error_code ignored;
        // With an error_code, file_size returns the largest uintmax_t on failure, which alone
        // would pass the size check, so the error must also be clear.
        return std::filesystem::file_size(path, ignored) >= wanted_bytes && ignored.value() == 0;
    }));
    stream.reset();
    // expected holds two values per frame, so its size over two is the end, in frames, that the
    // streamed player must report.
    EXPECT_EQ(player_time(player.get()).end, int64_t(expected.size() / 2));

    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::filesystem::remove(path);
    ASSERT_GE(bytes.size(), wanted_bytes);
    // One buffer is 256 frames of 4 bytes, so the file must grow in steps of 1024 bytes.
    ASSERT_EQ(bytes.size() % (BUFFER_FRAMES * 4), 0u) << "whole buffers";
    std::vector<int16_t> played(bytes.size() / sizeof(int16_t));
    std::memcpy(played.data(), bytes.data(), bytes.size());
    // silence is the first sound's offset in the capture minus its offset in the reference, in
    // int16 values; the paused buffers before it must make up a whole number of 512-value buffers.
    const ptrdiff_t silence = std::find_if(played.begin(), played.end(), sounding) - played.begin() - first_sound;
    ASSERT_GE(silence, 0);
    ASSERT_EQ(silence % (2 * BUFFER_FRAMES), 0) << "whole buffers of silence before the start";
    ASSERT_GE(ptrdiff_t(played.size()) - silence, ptrdiff_t(expected.size()));
    const auto start = played.begin() + silence;
    // From that offset the capture must match the reference value for value, and every value after
    // it must be zero.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), start)) << "the render";
    EXPECT_TRUE(std::all_of(start + ptrdiff_t(expected.size()), played.end(), [](int16_t v) { return v == 0; }))
        << "silence after the end";
}

}  // namespace
