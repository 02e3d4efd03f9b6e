// xmrender's listener options: gain, separation, mute and solo, float and mono frames. Each
// render is checked against another render: of the same song with other options, or of the song
// with some channels' notes left out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/tools/render_fixture.h"

namespace {

constexpr uint8_t SET_PANNING = 0x08;

uint32_t u16(const std::vector<uint8_t>& bytes, size_t at) { return bytes[at] | uint32_t(bytes[at + 1]) << 8; }
uint32_t u32(const std::vector<uint8_t>& bytes, size_t at) { return u16(bytes, at) | u16(bytes, at + 2) << 16; }
std::string tag(const std::vector<uint8_t>& bytes, size_t at) {
    return {bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + 4)};
}

// A WAV file of any format, read chunk by chunk.
struct Wav {
    std::string problem;  // empty when the file is whole and its sizes agree
    uint32_t format_tag = 0, channels = 0, rate = 0, byte_rate = 0, block_align = 0, bits = 0;
    std::vector<uint8_t> data;
};

Wav read_any_wav(const std::vector<uint8_t>& bytes) {
    Wav wav;
    if (bytes.size() < 12 || tag(bytes, 0) != "RIFF" || tag(bytes, 8) != "WAVE") {
        wav.problem = "no RIFF WAVE header";
        return wav;
    }
    if (u32(bytes, 4) != bytes.size() - 8) wav.problem = "RIFF size " + std::to_string(u32(bytes, 4));
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string name = tag(bytes, at);
        const size_t size = u32(bytes, at + 4);
        if (at + 8 + size > bytes.size()) {
            wav.problem = name + " chunk beyond the file";
            return wav;
        }
        if (name == "fmt ") {
            wav.format_tag = u16(bytes, at + 8);
            wav.channels = u16(bytes, at + 10);
            wav.rate = u32(bytes, at + 12);
            wav.byte_rate = u32(bytes, at + 16);
            wav.block_align = u16(bytes, at + 20);
            wav.bits = u16(bytes, at + 22);
        } else if (name == "data") {
            wav.data.assign(bytes.begin() + std::ptrdiff_t(at + 8), bytes.begin() + std::ptrdiff_t(at + 8 + size));
        }
        at += 8 + size;
    }
    return wav;
}

template <typename T>
std::vector<T> values_of(const std::vector<uint8_t>& bytes) {
    std::vector<T> values(bytes.size() / sizeof(T));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
    return values;
}

// The library's 16-bit step: × 32768, to nearest with ties to even, clipped.
int16_t to_pcm16(float value) {
    const double scaled = std::nearbyint(double(value) * 32768);
    return int16_t(std::clamp(scaled, -32768.0, 32767.0));
}

// Three channels of the square wave at three pitches, panned left, right and centre, with a note
// on every fourth row: the loudest rows need more than full scale once raised by 12 dB.
XmModule three_channel_song() {
    XmModule module = square_wave_song({16}, {0});
    module.channels = 3;
    module.patterns[0].cells.clear();
    const uint8_t notes[] = {49, 56, 61};
    const uint8_t pans[] = {0x20, 0xE0, 0x80};
    for (int channel = 0; channel < 3; ++channel) {
        for (int row = channel; row < 16; row += 4) {
            module.cell(0, row, channel) = {
                .note = notes[channel], .instrument = 1, .effect = SET_PANNING, .param = pans[channel]};
        }
    }
    return module;
}

// The song with every note of the channels not in `kept` (from 0) left out.
XmModule with_channels_kept(XmModule module, const std::vector<int>& kept) {
    for (int channel = 0; channel < module.channels; ++channel) {
        if (std::find(kept.begin(), kept.end(), channel) != kept.end()) continue;
        for (int row = 0; row < module.patterns[0].rows; ++row) module.cell(0, row, channel) = {};
    }
    return module;
}

class XmrenderListener : public ::testing::Test {
protected:
    void SetUp() override { song = folder.write("song.xm", write_xm(three_channel_song())); }

    // The bytes xmrender writes for `module` (the song when empty) with `options`.
    std::vector<uint8_t> render(const std::vector<std::string>& options, const fs::path& module = {}) {
        const fs::path out = folder.path() / "out";
        std::vector<std::string> arguments = {(module.empty() ? song : module).string(), out.string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const ToolRun run = run_xmrender(arguments);
        EXPECT_EQ(run.exit_code, 0) << run.error_text;
        EXPECT_EQ(run.error_text, "");
        std::vector<uint8_t> bytes = file_bytes(out);
        fs::remove(out);
        return bytes;
    }
    std::vector<float> float_render(const std::vector<std::string>& options) {
        std::vector<std::string> arguments = {"--format", "raw-f32"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return values_of<float>(render(arguments));
    }

    TemporaryFolder folder;
    fs::path song;
};

// The neutral values leave every byte as the render without them has it.
TEST_F(XmrenderListener, NeutralGainAndSeparationRenderTheSameBytes) {
    const std::vector<uint8_t> plain = render({});
    ASSERT_TRUE(read_wav(folder.write("plain.wav", plain)).canonical);
    for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{
             {"--gain", "0"}, {"--gain=-0.0"}, {"--separation", "100"}, {"--gain", "+0", "--separation=100"}}) {
        EXPECT_TRUE(render(options) == plain) << options.front();
    }
}

struct ChannelCase {
    std::vector<std::string> options;
    std::vector<int> heard;  // channels from 0
};

class XmrenderChannels : public XmrenderListener, public ::testing::WithParamInterface<ChannelCase> {};

// A channel not heard plays on silently: the render is the song's with that channel's notes left
// out, byte for byte.
TEST_P(XmrenderChannels, RenderTheSongWithTheOtherChannelsNotesLeftOut) {
    const ChannelCase& c = GetParam();
    const fs::path kept = folder.write("kept.xm", write_xm(with_channels_kept(three_channel_song(), c.heard)));
    const std::vector<uint8_t> expected = render({}, kept);
    const WavFile wav = read_wav(folder.write("expected.wav", expected));
    ASSERT_TRUE(wav.canonical) << wav.problem;
    EXPECT_EQ(has_sound(wav.samples.data(), wav.samples.size()), !c.heard.empty());
    EXPECT_TRUE(render(c.options) == expected);
}

INSTANTIATE_TEST_SUITE_P(Options, XmrenderChannels,
                         ::testing::Values(ChannelCase{{"--mute", "2"}, {0, 2}}, ChannelCase{{"--mute=1,3"}, {1}},
                                           ChannelCase{{"--mute", "1,2,3"}, {}}, ChannelCase{{"--solo", "3"}, {2}},
                                           ChannelCase{{"--solo", "2,1"}, {0, 1}},
                                           ChannelCase{{"--solo", "1,2", "--mute", "1"}, {1}},
                                           ChannelCase{{"--mute", "2", "--solo", "2"}, {}}));

// Float frames round and clip to the 16-bit frames of the same options; mono frames are the
// float left and right averaged, rounded and clipped the same way. Raised by 12 dB the mix goes
// beyond full scale, where the floats go on and the 16-bit frames clip.
TEST_F(XmrenderListener, FloatAndMonoFramesAreTheStereoMixBeforeThe16BitStep) {
    for (const std::string gain : {"0", "12"}) {
        const Wav f32 = read_any_wav(render({"--format", "f32", "--gain", gain}));
        ASSERT_EQ(f32.problem, "") << gain;
        EXPECT_EQ(f32.format_tag, 3u);
        EXPECT_EQ(f32.channels, 2u);
        EXPECT_EQ(f32.rate, 44100u);
        EXPECT_EQ(f32.byte_rate, 44100u * 8);
        EXPECT_EQ(f32.block_align, 8u);
        EXPECT_EQ(f32.bits, 32u);
        const std::vector<float> floats = values_of<float>(f32.data);
        EXPECT_TRUE(values_of<uint8_t>(f32.data) == render({"--format", "raw-f32", "--gain", gain}));
        const bool beyond_full_scale =
            std::any_of(floats.begin(), floats.end(), [](float value) { return std::fabs(value) > 1; });
        EXPECT_EQ(beyond_full_scale, gain == "12");

        const WavFile s16 = read_wav(folder.write("s16.wav", render({"--gain", gain})));
        ASSERT_TRUE(s16.canonical) << s16.problem;
        ASSERT_EQ(s16.samples.size(), floats.size());
        std::vector<int16_t> rounded(floats.size());
        std::transform(floats.begin(), floats.end(), rounded.begin(), to_pcm16);
        EXPECT_TRUE(rounded == s16.samples) << gain;

        const Wav mono = read_any_wav(render({"--mono", "--gain", gain}));
        ASSERT_EQ(mono.problem, "") << gain;
        EXPECT_EQ(mono.format_tag, 1u);
        EXPECT_EQ(mono.channels, 1u);
        EXPECT_EQ(mono.byte_rate, 44100u * 2);
        EXPECT_EQ(mono.block_align, 2u);
        EXPECT_EQ(mono.bits, 16u);
        const std::vector<int16_t> mono_samples = values_of<int16_t>(mono.data);
        ASSERT_EQ(mono_samples.size(), floats.size() / 2);
        std::vector<int16_t> averaged(mono_samples.size());
        for (size_t frame = 0; frame < averaged.size(); ++frame)
            averaged[frame] = to_pcm16((floats[2 * frame] + floats[2 * frame + 1]) / 2);
        EXPECT_TRUE(averaged == mono_samples) << gain;
        EXPECT_TRUE(values_of<uint8_t>(mono.data) == render({"--mono", "--format", "raw", "--gain", gain}));
    }
}

// The gain scales the float mix by 10^(dB/20), then the separation draws left and right towards
// their middle: both computed in double from the floats and stored as floats.
TEST_F(XmrenderListener, GainThenSeparationAsTheLibraryComputesThem) {
    const std::vector<float> plain = float_render({});
    ASSERT_FALSE(plain.empty());
    struct Case {
        const char* gain;
        int32_t separation;
    };
    for (Case c : {Case{"-6.5", 100}, Case{"3", 100}, Case{"0", 30}, Case{"0", 0}, Case{"4.5", 60}}) {
        const double factor = std::pow(10.0, std::stod(c.gain) / 20);
        const double s = c.separation / 100.0;
        std::vector<float> expected(plain.size());
        for (size_t at = 0; at < plain.size(); at += 2) {
            float left = plain[at], right = plain[at + 1];
            if (std::stod(c.gain) != 0) {
                left = float(left * factor);
                right = float(right * factor);
            }
            if (c.separation != 100) {
                const double middle = (double(left) + double(right)) / 2;
                left = float(middle + s * (left - middle));
                right = float(middle + s * (right - middle));
            }
            expected[at] = left;
            expected[at + 1] = right;
        }
        const std::vector<float> got = float_render({"--gain", c.gain, "--separation", std::to_string(c.separation)});
        EXPECT_TRUE(got == expected) << c.gain << " dB, " << c.separation << " %";
        EXPECT_FALSE(got == plain) << c.gain << " dB, " << c.separation << " %";
    }
    // No separation: the same left and right, in 16-bit frames too.
    const WavFile centred = read_wav(folder.write("centred.wav", render({"--separation", "0"})));
    ASSERT_TRUE(centred.canonical) << centred.problem;
    for (size_t at = 0; at < centred.samples.size(); at += 2) {
        ASSERT_EQ(centred.samples[at], centred.samples[at + 1]) << "frame " << at / 2;
    }
}

TEST_F(XmrenderListener, ChannelOutsideTheSongIsNamedWithTheSongsCount) {
    const fs::path out = folder.path() / "out.wav";
    for (const auto& [options, message] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--mute", "1,4"}, "--mute 4: no channel 4: the song has 3"},
             {{"--solo", "9"}, "--solo 9: no channel 9: the song has 3"},
             {{"--mute", "1", "--solo", "256"}, "--solo 256: no channel 256: the song has 3"}}) {
        std::vector<std::string> arguments = {song.string(), out.string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const ToolRun run = run_xmrender(arguments);
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.error_text, "xmrender: " + song.string() + ": " + message + "\n");
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(XmrenderListener, BadValuesAreUsageErrors) {
    const fs::path out = folder.path() / "out.wav";
    struct Case {
        std::vector<std::string> options;
        std::string message;
    };
    const std::string gain_range = ": not a number of decibels from -100 to 24";
    const std::string channels = ": not channel numbers from 1 to 256 such as 1,3";
    for (const Case& c : std::vector<Case>{
             {{"--gain", "25"}, "--gain 25" + gain_range},
             {{"--gain=-100.5"}, "--gain -100.5" + gain_range},
             {{"--gain", "nan"}, "--gain nan" + gain_range},
             {{"--gain", "1e1"}, "--gain 1e1" + gain_range},
             {{"--gain", ""}, "--gain " + gain_range},
             {{"--separation", "101"}, "--separation 101: not a whole number from 0 to 100"},
             {{"--separation", "-1"}, "--separation -1: not a whole number from 0 to 100"},
             {{"--separation", "50.5"}, "--separation 50.5: not a whole number from 0 to 100"},
             {{"--mute", "0"}, "--mute 0" + channels},
             {{"--mute", "1,"}, "--mute 1," + channels},
             {{"--mute", ""}, "--mute " + channels},
             {{"--solo", "257"}, "--solo 257" + channels},
             {{"--solo", "one"}, "--solo one" + channels},
             {{"--format", "f64"}, "--format f64: not wav, f32, raw or raw-f32"},
             {{"--mono", "--format", "f32"}, "--mono gives 16-bit frames: it cannot go with --format f32"},
             {{"--format=raw-f32", "--mono"}, "--mono gives 16-bit frames: it cannot go with --format raw-f32"},
             {{"--mono=yes"}, "option '--mono' takes no value"},
         }) {
        std::vector<std::string> arguments = {song.string(), out.string()};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ToolRun run = run_xmrender(arguments);
        EXPECT_EQ(run.exit_code, 2) << c.message;
        EXPECT_EQ(run.error_text, "xmrender: " + c.message + "\nTry 'xmrender --help' for more.\n");
        EXPECT_FALSE(fs::exists(out));
    }
}

// A float WAV stream has its sizes when --seconds gives them, the largest otherwise, as a 16-bit
// one has; its frames are the file's.
TEST_F(XmrenderListener, FloatStreamsCarryTheirSizesOrTheLargest) {
    for (const bool sized : {true, false}) {
        std::vector<std::string> options = {"--format", "f32"};
        if (sized) options.insert(options.end(), {"--seconds", "1"});
        const std::vector<uint8_t> file = render(options);
        std::vector<std::string> arguments = {song.string(), "-"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const ToolRun run = run_xmrender(arguments);
        ASSERT_EQ(run.exit_code, 0) << run.error_text;
        const std::vector<uint8_t> streamed(run.output_text.begin(), run.output_text.end());
        ASSERT_EQ(streamed.size(), file.size());
        if (sized) {
            EXPECT_TRUE(streamed == file);
        } else {
            for (size_t at : {4u, 46u, 54u}) EXPECT_EQ(u32(streamed, at), 0xFFFFFFFFu) << at;
            EXPECT_TRUE(std::equal(streamed.begin() + 58, streamed.end(), file.begin() + 58));
        }
    }
}

// A batch names float files .wav and raw floats .raw, as it names 16-bit ones.
TEST_F(XmrenderListener, BatchNamesEachFormatsFiles) {
    for (const auto& [format, name] :
         std::vector<std::pair<std::string, std::string>>{{"f32", "song.wav"}, {"raw-f32", "song.raw"}}) {
        const fs::path out = folder.path() / format;
        const ToolRun run = run_xmrender({"--output-dir", out.string(), "--format", format, song.string()});
        ASSERT_EQ(run.exit_code, 0) << run.error_text;
        EXPECT_TRUE(fs::exists(out / name)) << format;
    }
}

}  // namespace
