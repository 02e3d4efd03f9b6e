// The classic calls over the default player: Songs started through song_play share its voices and
// are each mixed once; Songs stay started while the Sound system is closed; the Sound system's
// open, pull and close refuse each other as they always did; the stream callbacks and a sample
// reader reach the loader.
#include <gtest/gtest.h>
#include <unistd.h>

#include <reel/classic.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/xm_writer/xm_writer.h"

namespace {

constexpr int32_t RATE = 44100;
constexpr int BLOCKS = 40;

XmInstrument square_instrument() {
    XmInstrument square;
    square.samples.push_back(XmSample{
        .pcm = {90, 90, 90, 90, -90, -90, -90, -90}, .loop = XmLoop::forward, .loop_start = 0, .loop_length = 8});
    // A volume envelope and slides keep the gains ramping across block and tick boundaries,
    // where mixing a voice twice or at other boundaries shows.
    square.volume_envelope = {.points = {{0, 64}, {10, 20}, {30, 50}}, .flags = XM_ENVELOPE_ON};
    return square;
}

// Notes on channels 1 and 2, sliding in volume and pitch; channel 0 stays empty.
XmModule tune(uint16_t bpm = 125, uint16_t speed = 6) {
    XmModule module;
    module.channels = 3;
    module.bpm = bpm;
    module.speed = speed;
    module.patterns.push_back(XmPattern{.rows = 16});
    module.cell(0, 0, 1) = {.note = 49, .instrument = 1, .effect = 0xA, .param = 0x02};
    module.cell(0, 0, 2) = {.note = 56, .instrument = 1, .effect = 0x1, .param = 0x04};
    module.cell(0, 8, 1) = {.note = 44, .instrument = 1, .effect = 0xA, .param = 0x20};
    module.instruments.push_back(square_instrument());
    return module;
}

// An instrument but no notes on `channels` channels, at a tempo whose ticks fall between the
// tune's.
XmModule no_notes(uint16_t channels) {
    XmModule module = tune(97, 3);
    module.channels = channels;
    module.patterns[0].cells.clear();
    return module;
}

Song* load(const XmModule& module) {
    const std::vector<uint8_t> bytes = write_xm(module);
    SongLoadReport report;
    Song* song = song_load_from_memory(bytes.data(), bytes.size(), &report);
    EXPECT_NE(song, nullptr) << report.reason;
    return song;
}

std::vector<int16_t> render(int blocks) {
    const int32_t frames = blocks * snd_block_frames(RATE);
    std::vector<int16_t> output(2 * size_t(frames));
    EXPECT_EQ(snd_render(output.data(), frames), frames);
    return output;
}

bool any_sound(const std::vector<int16_t>& samples) {
    return std::any_of(samples.begin(), samples.end(), [](int16_t sample) { return sample != 0; });
}

// A device whose position moves only when the test moves it; counts opens and closes.
struct TestDevice {
    int opens = 0;
    int closes = 0;
    int32_t rate = 0;
};
TestDevice test_device;

void* open_test(void* context, int32_t rate, const int16_t*, uint32_t) {
    auto* device = static_cast<TestDevice*>(context);
    ++device->opens;
    device->rate = rate;
    return device;
}
uint64_t test_position(void*) { return 0; }
void close_test(void* handle) { ++static_cast<TestDevice*>(handle)->closes; }

const SndOutputDevice test_output{sizeof(SndOutputDevice), open_test, test_position, close_test, nullptr, &test_device};

// Old-style callbacks over one module in memory: they have no user pointer.
struct MemoryFile {
    std::vector<uint8_t> bytes;
    int32_t position = 0;
};
std::vector<uint8_t> memory_module;
int memory_opens = 0;

void* memory_open(const char* name) {
    if (std::strcmp(name, "tune.xm") != 0) return nullptr;
    ++memory_opens;
    return new MemoryFile{memory_module};
}
void memory_close(void* handle) { delete static_cast<MemoryFile*>(handle); }
int32_t memory_read(void* buffer, int32_t size, void* handle) {
    auto* file = static_cast<MemoryFile*>(handle);
    const int32_t count = std::clamp(size, 0, int32_t(file->bytes.size()) - file->position);
    std::memcpy(buffer, file->bytes.data() + file->position, size_t(count));
    file->position += count;
    return count;
}
void memory_seek(void* handle, int32_t offset, int32_t mode) {
    auto* file = static_cast<MemoryFile*>(handle);
    const int32_t size = int32_t(file->bytes.size());
    file->position = std::clamp(mode == STREAM_SEEK_SET   ? offset
                                : mode == STREAM_SEEK_CUR ? file->position + offset
                                                          : size,
                                0, size);
}
int32_t memory_tell(void* handle) { return static_cast<MemoryFile*>(handle)->position; }

class Classic : public ::testing::Test {
protected:
    void SetUp() override { test_device = {}; }
    void TearDown() override {
        snd_close();
        snd_set_output_device(nullptr);
        snd_set_stream_callbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
    }
};

// Each voice is mixed once per block whatever the number of started Songs (mixing the pool once
// per started Song moved every voice on that many times, and the tune played at twice its speed
// beside a Song without notes on voice 0, which the tune leaves empty). Sharing voices, the
// silent Song still cuts every voice at its own tick boundaries, where a running ramp's gain is
// rounded to its 255 steps: the tune's two voices may each differ by one step of a full-scale
// sample, and nothing more.
TEST_F(Classic, EachVoiceIsMixedOncePerBlockBesideAnotherSong) {
    ASSERT_TRUE(snd_open_pull(RATE));
    Song* alone = load(tune());
    ASSERT_TRUE(song_play(alone));
    const std::vector<int16_t> expected = render(BLOCKS);
    song_free(alone);
    ASSERT_TRUE(any_sound(expected));

    constexpr int ONE_GAIN_STEP_PER_VOICE = 2 * (32768 / 255 + 1);
    for (const bool silent_first : {false, true}) {
        SCOPED_TRACE(silent_first ? "silent Song started first" : "silent Song started second");
        snd_close();
        ASSERT_TRUE(snd_open_pull(RATE));
        Song* song = load(tune());
        Song* silent = load(no_notes(1));
        ASSERT_TRUE(song_play(silent_first ? silent : song));
        ASSERT_TRUE(song_play(silent_first ? song : silent));
        const std::vector<int16_t> both = render(BLOCKS);
        ASSERT_EQ(both.size(), expected.size());
        for (size_t i = 0; i < both.size(); ++i) {
            ASSERT_LE(std::abs(both[i] - expected[i]), ONE_GAIN_STEP_PER_VOICE) << "value " << i;
        }
        song_free(song);
        song_free(silent);
    }
}

// Channel i of every started Song drives voice i: two Songs, each with notes on channels 1 and 2,
// play on two voices, where a player of their own gives each Song voices of its own.
TEST_F(Classic, SongsStartedTogetherShareVoices) {
    ASSERT_TRUE(snd_open_pull(RATE));
    Song* first = load(tune());
    Song* second = load(tune(150, 4));
    ASSERT_TRUE(song_play(first));
    ASSERT_TRUE(song_play(second));
    render(1);
    EXPECT_EQ(snd_voices_playing(), 2);
    song_free(first);
    song_free(second);

    reel_player_options options = reel_player_default_options(RATE);
    reel_player* own = reel_player_open(&options, nullptr);
    ASSERT_NE(own, nullptr);
    first = load(tune());
    second = load(tune(150, 4));
    ASSERT_EQ(reel_player_play(own, first), REEL_OK);
    ASSERT_EQ(reel_player_play(own, second), REEL_OK);
    std::vector<int16_t> block(2 * size_t(snd_block_frames(RATE)));
    reel_player_render(own, block.data(), snd_block_frames(RATE));
    EXPECT_EQ(reel_player_voices_playing(own), 4);
    reel_player_close(own);
    song_free(first);
    song_free(second);
}

TEST_F(Classic, SongsStayStartedWhileTheSoundSystemIsClosed) {
    ASSERT_TRUE(snd_open_pull(RATE));
    Song* song = load(tune());
    ASSERT_TRUE(song_play(song));
    render(10);
    SongPosition before{};
    ASSERT_TRUE(song_get_position(song, &before));

    snd_close();
    EXPECT_EQ(snd_mixing_rate(), 0);
    EXPECT_EQ(snd_voices_playing(), 0);
    int16_t frame[2];
    EXPECT_EQ(snd_render(frame, 1), -1);
    EXPECT_NE(reel_song_player(song), nullptr) << "still started";

    ASSERT_TRUE(snd_open_pull(22050));
    EXPECT_EQ(snd_mixing_rate(), 22050);
    SongPosition after{};
    ASSERT_TRUE(song_get_position(song, &after));
    EXPECT_EQ(after.order, before.order);
    EXPECT_EQ(after.row, before.row) << "it goes on where it was";
    // Reopening silenced the voices: the tune sounds again from its next note, on row 8.
    const int32_t frames = 60 * snd_block_frames(22050);
    std::vector<int16_t> output(2 * size_t(frames));
    ASSERT_EQ(snd_render(output.data(), frames), frames);
    EXPECT_TRUE(any_sound(output));
    ASSERT_TRUE(song_get_position(song, &after));
    EXPECT_GT(after.row, before.row);
    song_free(song);
}

TEST_F(Classic, RenderRefusesWithoutAPullSoundSystem) {
    std::vector<int16_t> frames(2 * 16, 7);
    EXPECT_EQ(snd_render(frames.data(), 16), -1) << "nothing open";
    EXPECT_EQ(snd_render(frames.data(), 0), -1) << "nothing open";
    snd_use_file_streams();
    snd_set_output_device(&test_output);
    ASSERT_TRUE(snd_init(RATE, 0));
    EXPECT_EQ(snd_render(frames.data(), 16), -1) << "a mixing thread runs";
    snd_close();
    ASSERT_TRUE(snd_open_pull(RATE));
    EXPECT_EQ(snd_render(nullptr, 16), -1);
    EXPECT_EQ(snd_render(frames.data(), 0), 0);
    EXPECT_EQ(snd_render(frames.data(), -5), 0);
    EXPECT_EQ(frames, std::vector<int16_t>(2 * 16, 7)) << "nothing written";
    EXPECT_EQ(snd_render(frames.data(), 16), 16);
}

TEST_F(Classic, InitNeedsCallbacksADeviceAndARate) {
    snd_set_output_device(&test_output);
    EXPECT_FALSE(snd_init(RATE, 0)) << "no stream callbacks";
    snd_use_file_streams();
    snd_set_output_device(nullptr);
    EXPECT_FALSE(snd_init(RATE, 0)) << "no device";
    snd_set_output_device(&test_output);
    EXPECT_FALSE(snd_init(SND_MIN_RATE - 1, 0));
    EXPECT_FALSE(snd_init(SND_MAX_RATE + 1, 0));
    EXPECT_EQ(test_device.opens, 0);
    EXPECT_EQ(snd_mixing_rate(), 0);

    ASSERT_TRUE(snd_init(RATE, 0));
    EXPECT_EQ(test_device.rate, RATE);
    EXPECT_EQ(snd_mixing_rate(), RATE);
    EXPECT_FALSE(snd_open_pull(RATE)) << "a mixing thread runs";
    ASSERT_TRUE(snd_init(48000, 0)) << "closes the earlier one first";
    EXPECT_EQ(test_device.closes, 1);
    EXPECT_EQ(snd_mixing_rate(), 48000);
    snd_close();
    EXPECT_EQ(test_device.closes, 2);
    EXPECT_EQ(snd_mixing_rate(), 0);
}

TEST_F(Classic, InitRefusesWhilePulling) {
    snd_use_file_streams();
    snd_set_output_device(&test_output);
    ASSERT_TRUE(snd_open_pull(22050));
    EXPECT_FALSE(snd_init(RATE, 0));
    EXPECT_EQ(test_device.opens, 0);
    EXPECT_EQ(snd_mixing_rate(), 22050) << "the pull Sound system stays open";
    int16_t frames[2 * 4];
    EXPECT_EQ(snd_render(frames, 4), 4);
    EXPECT_TRUE(snd_open_pull(RATE)) << "reopens for pulling";
    EXPECT_EQ(snd_mixing_rate(), RATE);
}

TEST_F(Classic, SongPlayNeedsTheSoundSystemAndRefusesAnotherPlayer) {
    Song* song = load(tune());
    EXPECT_FALSE(song_play(nullptr));
    EXPECT_FALSE(song_play(song)) << "nothing open";

    reel_player_options options = reel_player_default_options(RATE);
    reel_player* own = reel_player_open(&options, nullptr);
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(reel_player_play(own, song), REEL_OK);
    ASSERT_TRUE(snd_open_pull(RATE));
    EXPECT_FALSE(song_play(song)) << "it plays in a player of its own";
    EXPECT_EQ(reel_song_player(song), own);

    EXPECT_TRUE(song_stop(song));
    EXPECT_TRUE(song_play(song));
    EXPECT_NE(reel_song_player(song), own);
    EXPECT_NE(reel_song_player(song), nullptr);
    reel_player_close(own);
    EXPECT_TRUE(song_free(song));
    EXPECT_FALSE(song_free(nullptr));
    EXPECT_FALSE(song_stop(nullptr));
}

TEST_F(Classic, StreamCallbacksAreRegisteredAndCleared) {
    memory_module = write_xm(tune());
    EXPECT_FALSE(snd_stream_callbacks_registered());
    SongLoadReport report;
    EXPECT_EQ(song_load_from_stream("tune.xm", nullptr, &report), nullptr);
    EXPECT_EQ(report.error, SONG_LOAD_BAD_ARGUMENT);

    snd_set_stream_callbacks(memory_open, memory_close, memory_read, memory_seek, memory_tell);
    EXPECT_TRUE(snd_stream_callbacks_registered());
    Song* song = song_load("tune.xm", nullptr);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song_channel_count(song), 3);
    song_free(song);
    EXPECT_EQ(song_load_from_stream("other.xm", nullptr, &report), nullptr);
    EXPECT_EQ(report.error, SONG_LOAD_CANNOT_OPEN);

    snd_set_stream_callbacks(memory_open, memory_close, memory_read, nullptr, memory_tell);
    EXPECT_FALSE(snd_stream_callbacks_registered()) << "one null clears all five";
    memory_opens = 0;
    EXPECT_EQ(song_load("tune.xm", nullptr), nullptr);
    EXPECT_EQ(memory_opens, 0);
}

// The sample reader stands in for the module's own sample data.
struct SampleRead {
    int32_t byte_count, bits, instrument, sample;
};
std::vector<SampleRead> sample_reads;

void silent_samples(void* buffer, int32_t byte_count, int32_t bits, int32_t instrument, int32_t sample) {
    sample_reads.push_back({byte_count, bits, instrument, sample});
    std::memset(buffer, 0, size_t(byte_count));
}

TEST_F(Classic, ASampleReaderReplacesTheModulesSamples) {
    memory_module = write_xm(tune());
    snd_set_stream_callbacks(memory_open, memory_close, memory_read, memory_seek, memory_tell);
    sample_reads.clear();
    Song* song = song_load("tune.xm", silent_samples);
    ASSERT_NE(song, nullptr);
    ASSERT_EQ(sample_reads.size(), 1u);
    EXPECT_EQ(sample_reads[0].byte_count, 8);
    EXPECT_EQ(sample_reads[0].bits, 8);
    EXPECT_EQ(sample_reads[0].instrument, 0);
    EXPECT_EQ(sample_reads[0].sample, 0);
    ASSERT_TRUE(snd_open_pull(RATE));
    ASSERT_TRUE(song_play(song));
    EXPECT_FALSE(any_sound(render(5))) << "the reader's silence plays";
    song_free(song);
}

TEST_F(Classic, FileStreamsLoadByPath) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("classic_test_" + std::to_string(::getpid()) + ".xm");
    const std::vector<uint8_t> bytes = write_xm(tune());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    snd_use_file_streams();
    EXPECT_TRUE(snd_stream_callbacks_registered());
    Song* song = song_load(path.c_str(), nullptr);
    std::filesystem::remove(path);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song_order_count(song), 1);
    song_free(song);
    SongLoadReport report;
    EXPECT_EQ(song_load_from_stream(path.c_str(), nullptr, &report), nullptr);
    EXPECT_EQ(report.error, SONG_LOAD_CANNOT_OPEN);
}

}  // namespace
