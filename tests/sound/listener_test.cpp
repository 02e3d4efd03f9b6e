// What a listener sets, against references worked out here: the float output against the 16-bit
// and mono ones (× 32,768, rounded to nearest, ties to even, and clipped), gain and separation
// against their formulas applied to the untouched float output, a muted or unsoloed channel
// against the module with that channel's notes removed, channel states against the fixture's
// cells and its levels against solo renders, and row callbacks against row starts worked out from
// tick lengths.
#include <gtest/gtest.h>

#include <reel/reel.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/sound/player_fixture.h"
#include "tests/sound/row_schedule.h"
#include "tests/support/installed_modules.h"
#include "tests/support/memory_stream.h"

namespace {

constexpr int32_t RATE = 44100;
constexpr int32_t BLOCK = 884;  // reel_block_frames(44100)

// ---- Rendering in any format -------------------------------------------------------------------

int32_t bytes_per_frame(int32_t format) {
    switch (format) {
        case REEL_FORMAT_F32_STEREO: return 2 * sizeof(float);
        case REEL_FORMAT_S16_MONO: return sizeof(int16_t);
        default: return 2 * sizeof(int16_t);
    }
}

const char* format_name(int32_t format) {
    switch (format) {
        case REEL_FORMAT_F32_STEREO: return "F32 stereo";
        case REEL_FORMAT_S16_MONO: return "S16 mono";
        default: return "S16 stereo";
    }
}

// Output frames as the player wrote them, in its format.
using Bytes = std::vector<uint8_t>;

template <typename Value>
std::vector<Value> values_of(const Bytes& bytes) {
    std::vector<Value> values(bytes.size() / sizeof(Value));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(Value));
    return values;
}

template <typename Value>
Bytes bytes_of(const std::vector<Value>& values) {
    Bytes bytes(values.size() * sizeof(Value));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// The next `frames` frames of `player`, in `format`, in one call.
Bytes pull(reel_player* player, int32_t format, int32_t frames) {
    Bytes out(size_t(frames) * bytes_per_frame(format));
    EXPECT_EQ(reel_player_render(player, out.data(), frames), frames);
    return out;
}

PlayerPtr open_format_player(int32_t format, int32_t rate = RATE, uint32_t flags = 0) {
    reel_player_options options = reel_player_default_options(rate);
    options.format = format;
    options.flags = flags;
    reel_error error = REEL_OK;
    PlayerPtr player(reel_player_open(&options, &error));
    EXPECT_EQ(error, REEL_OK) << reel_error_text(error);
    return player;
}

SongPtr load_bytes(const std::vector<uint8_t>& module) {
    reel_load_report report{};
    SongPtr song(reel_song_load_from_memory(module.data(), module.size(), &report));
    EXPECT_TRUE(song) << report.reason;
    return song;
}

// What is set on the player and the Song before the Song starts.
using BeforeStart = std::function<void(reel_player*, reel_song*)>;

struct Play {
    int32_t format = REEL_FORMAT_S16_STEREO;
    BeforeStart setup;
    uint32_t flags = 0;
    int32_t rate = RATE;
};

// `frames` frames of `module` alone in a fresh pulled player.
Bytes render_play(const std::vector<uint8_t>& module, int32_t frames, const Play& play) {
    SongPtr song = load_bytes(module);
    PlayerPtr player = open_format_player(play.format, play.rate, play.flags);
    if (!song || !player) return {};
    if (play.setup) play.setup(player.get(), song.get());
    EXPECT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);
    return pull(player.get(), play.format, frames);
}

std::vector<float> render_f32(const std::vector<uint8_t>& module, int32_t frames, BeforeStart setup = {},
                              uint32_t flags = 0) {
    return values_of<float>(render_play(module, frames, {REEL_FORMAT_F32_STEREO, std::move(setup), flags}));
}

// ---- The test's own output steps ---------------------------------------------------------------

// A float mix value in 16-bit units rounded to nearest, ties to even (the default rounding
// mode), and clipped.
int16_t s16_step(float value) { return int16_t(std::clamp(std::nearbyint(value), -32768.0f, 32767.0f)); }

std::vector<int16_t> s16_stereo_of(const std::vector<float>& f32) {
    std::vector<int16_t> out(f32.size());
    for (size_t i = 0; i < f32.size(); ++i) out[i] = s16_step(f32[i] * 32768.0f);
    return out;
}

// (L + R) / 2 in float of the mix in 16-bit units, then the 16-bit step.
std::vector<int16_t> s16_mono_of(const std::vector<float>& f32) {
    std::vector<int16_t> out(f32.size() / 2);
    for (size_t frame = 0; frame < out.size(); ++frame) {
        const float left = f32[2 * frame] * 32768.0f;
        const float right = f32[2 * frame + 1] * 32768.0f;
        const float sum = left + right;
        out[frame] = s16_step(sum / 2.0f);
    }
    return out;
}

// What a player in `format` gives for the float output `f32`.
Bytes expected_in(int32_t format, const std::vector<float>& f32) {
    switch (format) {
        case REEL_FORMAT_F32_STEREO: return bytes_of(f32);
        case REEL_FORMAT_S16_MONO: return bytes_of(s16_mono_of(f32));
        default: return bytes_of(s16_stereo_of(f32));
    }
}

// float(v × 10^(dB / 20)), the factor in double.
std::vector<float> with_gain(const std::vector<float>& f32, double decibels) {
    const double factor = std::pow(10.0, decibels / 20.0);
    std::vector<float> out(f32.size());
    for (size_t i = 0; i < f32.size(); ++i) out[i] = float(double(f32[i]) * factor);
    return out;
}

// With M = (L + R) / 2: L' = M + s (L − M), R' = M + s (R − M), in double, stored as float.
std::vector<float> with_separation(const std::vector<float>& f32, int32_t percent) {
    const double s = percent / 100.0;
    std::vector<float> out(f32.size());
    for (size_t i = 0; i < f32.size(); i += 2) {
        const double left = f32[i];
        const double right = f32[i + 1];
        const double middle = (left + right) / 2;
        out[i] = float(middle + s * (left - middle));
        out[i + 1] = float(middle + s * (right - middle));
    }
    return out;
}

// The first value at which two outputs in `format` differ, or "" when they are the same.
std::string first_difference(const Bytes& got, const Bytes& expected, int32_t format) {
    if (got.size() != expected.size()) {
        return "sizes " + std::to_string(got.size()) + " and " + std::to_string(expected.size());
    }
    const size_t value_bytes = format == REEL_FORMAT_F32_STEREO ? sizeof(float) : sizeof(int16_t);
    const int values_per_frame = format == REEL_FORMAT_S16_MONO ? 1 : 2;
    for (size_t at = 0; at < got.size(); at += value_bytes) {
        if (std::memcmp(&got[at], &expected[at], value_bytes) == 0) continue;
        std::ostringstream text;
        text.precision(9);
        const size_t value = at / value_bytes;
        text << format_name(format) << " frame " << value / values_per_frame << " value " << value % values_per_frame
             << ": got ";
        if (format == REEL_FORMAT_F32_STEREO) {
            float a, b;
            std::memcpy(&a, &got[at], sizeof a);
            std::memcpy(&b, &expected[at], sizeof b);
            text << a << ", expected " << b;
        } else {
            int16_t a, b;
            std::memcpy(&a, &got[at], sizeof a);
            std::memcpy(&b, &expected[at], sizeof b);
            text << a << ", expected " << b;
        }
        return text.str();
    }
    return "";
}

#define EXPECT_SAME_OUTPUT(got, expected, format) EXPECT_EQ(first_difference(got, expected, format), "")

float peak(const std::vector<float>& values) {
    float most = 0;
    for (float v : values) most = std::max(most, std::fabs(v));
    return most;
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// ---- Fixtures ----------------------------------------------------------------------------------

constexpr uint8_t SET_SPEED_OR_TEMPO = 0xF;  // below 0x20 ticks per row, from 0x20 BPM
constexpr uint8_t PATTERN_BREAK = 0xD;
uint8_t set_volume(int volume) { return uint8_t(0x10 + volume); }  // volume column
uint8_t set_panning(int sixteenths) { return uint8_t(0xC0 + sixteenths); }

// Four channels of notes, instruments and volume-column settings, whose cells' values the
// channel-state test reads back. Channel 3 also changes the tempo (row 8) and the speed (row 11),
// and pattern 1 brings an instrument with an envelope and a fadeout. Instruments (volume,
// panning): 1 looped (48, 64), 2 looped (64, 200), 3 one-shot and short (30, 128), 4 looped with
// a volume envelope (64, 128).
XmModule channels_module() {
    XmModule module;
    module.channels = 4;
    module.speed = 6;
    module.bpm = 125;
    module.orders = {0, 1};
    module.patterns = {XmPattern{.rows = 16}, XmPattern{.rows = 16}};
    struct Tone {
        int period;
        int16_t amplitude;
        XmLoop loop;
        uint8_t volume;
        uint8_t panning;
        size_t length;
    };
    const Tone tones[] = {{37, 9000, XmLoop::forward, 48, 64, 370},
                          {23, 12000, XmLoop::pingpong, 64, 200, 460},
                          {11, 15000, XmLoop::none, 30, 128, 3000},
                          {50, 8000, XmLoop::forward, 64, 128, 500}};
    for (const Tone& t : tones) {
        XmInstrument& instrument = module.instruments.emplace_back();
        instrument.samples.push_back(XmSample{.pcm = tone(t.length, t.period, t.amplitude),
                                              .sixteen_bit = true,
                                              .loop = t.loop,
                                              .loop_start = 0,
                                              .loop_length = t.loop == XmLoop::none ? 0u : uint32_t(t.length),
                                              .volume = t.volume,
                                              .panning = t.panning});
    }
    XmInstrument& enveloped = module.instruments.back();
    enveloped.volume_envelope.points = {{0, 64}, {6, 16}, {12, 56}};
    enveloped.volume_envelope.flags = XM_ENVELOPE_ON | XM_ENVELOPE_SUSTAIN;
    enveloped.volume_envelope.sustain = 2;
    enveloped.fadeout = 3000;

    module.cell(0, 0, 0) = {.note = 49, .instrument = 1};
    module.cell(0, 4, 0) = {.note = 56, .instrument = 1, .volume = set_volume(32)};
    module.cell(0, 9, 0) = {.volume = set_volume(64)};
    module.cell(0, 13, 0) = {.note = 60, .instrument = 2};
    module.cell(0, 0, 1) = {.note = 37, .instrument = 2, .volume = set_volume(16)};
    module.cell(0, 2, 1) = {.note = 44, .instrument = 3};
    module.cell(0, 6, 1) = {.volume = set_panning(4)};
    module.cell(0, 10, 1) = {.note = 49, .instrument = 1};
    module.cell(0, 1, 2) = {.note = 61, .instrument = 3};
    module.cell(0, 5, 2) = {.note = 65, .instrument = 1, .volume = set_volume(8)};
    module.cell(0, 12, 2) = {.note = 53, .instrument = 2};
    module.cell(0, 0, 3) = {.note = 30, .instrument = 1};
    module.cell(0, 8, 3) = {.effect = SET_SPEED_OR_TEMPO, .param = 150};
    module.cell(0, 11, 3) = {.effect = SET_SPEED_OR_TEMPO, .param = 4};
    module.cell(0, 14, 3) = {.note = 40, .instrument = 2};

    module.cell(1, 0, 0) = {.note = 52, .instrument = 4};
    module.cell(1, 6, 0) = {.note = 97};
    module.cell(1, 2, 1) = {.note = 45, .instrument = 4, .volume = set_volume(40)};
    module.cell(1, 8, 1) = {.note = 57, .instrument = 3};
    module.cell(1, 1, 2) = {.note = 68, .instrument = 2, .volume = set_panning(12)};
    module.cell(1, 9, 2) = {.note = 97};
    module.cell(1, 4, 3) = {.note = 33, .instrument = 4};
    return module;
}

// Rows 0 to 15 of pattern 0 of channels_module: 6 ticks at 125 BPM, from row 8 at 150 BPM, from
// row 11 4 ticks.
Schedule channels_schedule() {
    Schedule rows;
    add_rows(rows, 0, 0, 7, 6, 125);
    add_rows(rows, 0, 8, 10, 6, 150);
    add_rows(rows, 0, 11, 15, 4, 150);
    return rows;
}

constexpr int32_t CHANNELS_FRAMES = 110 * BLOCK;  // into pattern 1

// The module with the notes of the channels `removed` taken out of every cell (a key-off is a
// note too); instruments, volumes and effects stay.
std::vector<uint8_t> without_notes(XmModule module, const std::set<int>& removed) {
    for (XmPattern& pattern : module.patterns) {
        for (size_t cell = 0; cell < pattern.cells.size(); ++cell) {
            if (removed.count(int(cell % module.channels))) pattern.cells[cell].note = 0;
        }
    }
    return write_xm(module);
}

// Eight full-scale square waves in phase, centred: their sum goes well past full scale.
XmModule clipping_module() {
    XmModule module;
    module.channels = 8;
    module.orders = {0};
    module.patterns = {XmPattern{.rows = 16}};
    std::vector<int16_t> square(64);
    for (size_t i = 0; i < square.size(); ++i) square[i] = i < 32 ? 32000 : -32000;
    module.instruments.emplace_back().samples.push_back(
        XmSample{.pcm = square, .sixteen_bit = true, .loop = XmLoop::forward, .loop_start = 0, .loop_length = 64});
    for (int channel = 0; channel < 8; ++channel) module.cell(0, 0, channel) = {.note = 49, .instrument = 1};
    module.cell(0, 8, 1) = {.note = 61, .instrument = 1};
    return module;
}

// ---- Formats -----------------------------------------------------------------------------------

struct FormatCase {
    std::string name;
    std::function<std::vector<uint8_t>()> module;
    int32_t rate;
    int32_t frames;
    bool clips;  // the fixture is built to go past full scale
    uint32_t flags = 0;
};

void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

std::vector<FormatCase> fixture_format_cases() {
    return {
        {"Channels", [] { return write_xm(channels_module()); }, RATE, CHANNELS_FRAMES, false},
        {"Busy", [] { return write_xm(busy_module(6, 131, 4)); }, RATE, 60 * BLOCK, false},
        {"BusyShared", [] { return write_xm(busy_module(4, 125, 2)); }, 22050, 30000, false, REEL_PLAYER_SHARED_VOICES},
        {"Clipping", [] { return write_xm(clipping_module()); }, 48000, 40000, true},
    };
}

std::vector<FormatCase> installed_format_cases() {
    std::vector<FormatCase> cases;
    for (const std::string& path : installed_modules()) {
        cases.push_back(
            {installed_module_test_name(path), [path] { return read_file(path); }, 22050, 2 * 22050, false});
    }
    return cases;
}

class Formats : public ::testing::TestWithParam<FormatCase> {};

// The float output × 32,768, rounded and clipped, is the 16-bit stereo render; (L + R) / 2 of it
// in float, rounded and clipped, is the mono one.
TEST_P(Formats, TheSixteenBitRendersAreTheFloatOneRoundedAndClipped) {
    const FormatCase& c = GetParam();
    const std::vector<uint8_t> module = c.module();
    const auto render_in = [&](int32_t format) { return render_play(module, c.frames, {format, {}, c.flags, c.rate}); };
    const std::vector<float> f32 = values_of<float>(render_in(REEL_FORMAT_F32_STEREO));
    ASSERT_GT(peak(f32), 0.01f) << "the fixture sounds";
    if (c.clips) {
        ASSERT_GT(peak(f32), 1.5f) << "the fixture goes past full scale";
    }
    for (int32_t format : {REEL_FORMAT_S16_STEREO, REEL_FORMAT_S16_MONO}) {
        EXPECT_SAME_OUTPUT(render_in(format), expected_in(format, f32), format);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Formats, ::testing::ValuesIn(fixture_format_cases()),
                         [](const auto& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(Installed, Formats, ::testing::ValuesIn(installed_format_cases()),
                         [](const auto& info) { return info.param.name; });

// A reopen in another format goes on in it: the frames after it are those of a player reopened
// from 16-bit stereo into float, in the new format.
TEST(FormatsAcrossAReopen, TheNewFormatRendersFromTheReopen) {
    const std::vector<uint8_t> module = write_xm(channels_module());
    const int32_t before = 7 * BLOCK + 300;
    const int32_t after = 40 * BLOCK;
    // Played in `from`, then reopened at 22,050 Hz in `to`: the frames after the reopen.
    const auto reopened = [&](int32_t from, int32_t to) {
        SongPtr song = load_bytes(module);
        PlayerPtr player = open_format_player(from);
        EXPECT_EQ(reel_player_format(player.get()), from);
        EXPECT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);
        EXPECT_EQ(pull(player.get(), from, before).size(), size_t(before) * bytes_per_frame(from));
        reel_player_options options = reel_player_default_options(22050);
        options.format = to;
        EXPECT_EQ(reel_player_reopen(player.get(), &options), REEL_OK);
        EXPECT_EQ(reel_player_format(player.get()), to);
        return pull(player.get(), to, after);
    };
    const std::vector<float> reference = values_of<float>(reopened(REEL_FORMAT_S16_STEREO, REEL_FORMAT_F32_STEREO));
    ASSERT_GT(peak(reference), 0.01f);
    const int32_t formats[] = {REEL_FORMAT_S16_STEREO, REEL_FORMAT_F32_STEREO, REEL_FORMAT_S16_MONO};
    for (int32_t from : formats) {
        for (int32_t to : formats) {
            SCOPED_TRACE(::testing::Message() << format_name(from) << " to " << format_name(to));
            EXPECT_SAME_OUTPUT(reopened(from, to), expected_in(to, reference), to);
        }
    }
}

// Formats go with pulling only: a device takes 16-bit stereo, and a format that is none of the
// three is refused.
TEST(FormatErrors, ADeviceTakesSixteenBitStereoOnlyAndUnknownFormatsAreRefused) {
    for (int32_t format : {int32_t(REEL_FORMAT_F32_STEREO), int32_t(REEL_FORMAT_S16_MONO)}) {
        SCOPED_TRACE(format_name(format));
        TestDevice device;
        const reel_output_device record = device.device();
        reel_player_options options = reel_player_default_options(RATE);
        options.device = &record;
        options.format = format;
        reel_error error = REEL_OK;
        PlayerPtr player(reel_player_open(&options, &error));
        EXPECT_EQ(player, nullptr);
        EXPECT_EQ(error, REEL_ERROR_RANGE) << reel_error_text(error);
        EXPECT_FALSE(device.is_open);

        // A pulled player asked to take a device in that format stays as it was.
        PlayerPtr pulled = open_format_player(format);
        ASSERT_TRUE(pulled);
        EXPECT_EQ(reel_player_reopen(pulled.get(), &options), REEL_ERROR_RANGE);
        EXPECT_FALSE(device.is_open);
        EXPECT_EQ(reel_player_rate(pulled.get()), RATE);
        EXPECT_EQ(reel_player_format(pulled.get()), format);
        EXPECT_EQ(pull(pulled.get(), format, BLOCK).size(), size_t(BLOCK) * bytes_per_frame(format));
    }
    for (int32_t format : {-1, 3, 100, INT32_MIN, INT32_MAX}) {
        reel_player_options options = reel_player_default_options(RATE);
        options.format = format;
        reel_error error = REEL_OK;
        EXPECT_EQ(reel_player_open(&options, &error), nullptr) << format;
        EXPECT_EQ(error, REEL_ERROR_RANGE) << format;
        PlayerPtr player = open_format_player(REEL_FORMAT_F32_STEREO);
        EXPECT_EQ(reel_player_reopen(player.get(), &options), REEL_ERROR_RANGE) << format;
        EXPECT_EQ(pull(player.get(), REEL_FORMAT_F32_STEREO, 10).size(), 10 * sizeof(float) * 2) << "as it was";
    }
}

// ---- Defaults ----------------------------------------------------------------------------------

struct NamedModule {
    const char* name;
    std::vector<uint8_t> bytes;
};

std::vector<NamedModule> default_modules() {
    std::vector<NamedModule> modules = {{"channels", write_xm(channels_module())},
                                        {"busy", write_xm(busy_module(5, 140, 6))},
                                        {"clipping", write_xm(clipping_module())}};
    const std::vector<std::string> installed = installed_modules();
    if (!installed.empty()) modules.push_back({"installed", read_file(installed.front())});
    return modules;
}

constexpr int32_t DEFAULT_FRAMES = 50 * BLOCK;

// DEFAULT_FRAMES frames of `song` in a player opened with `options` (its format read as 16-bit
// stereo), after `setup`; the Song is stopped after.
Bytes render_with(reel_song* song, const reel_player_options& options, const BeforeStart& setup = {}) {
    reel_error error = REEL_OK;
    PlayerPtr player(reel_player_open(&options, &error));
    EXPECT_TRUE(player) << reel_error_text(error);
    if (!player) return {};
    if (setup) setup(player.get(), song);
    EXPECT_EQ(reel_player_play(player.get(), song), REEL_OK);
    Bytes out = pull(player.get(), REEL_FORMAT_S16_STEREO, DEFAULT_FRAMES);
    EXPECT_EQ(reel_song_stop(song), REEL_OK);
    return out;
}

reel_player_options default_options(uint32_t flags) {
    reel_player_options options = reel_player_default_options(RATE);
    options.flags = flags;
    return options;
}

// A player with every listener setting at its neutral value (some set and set back), levels
// measured and a row callback renders the bytes of a player with nothing set.
TEST(Defaults, NeutralSettingsRenderAsAPlayerWithNothingSet) {
    const BeforeStart neutral = [](reel_player* player, reel_song* song) {
        ASSERT_EQ(reel_player_set_gain(player, 6.0), REEL_OK);
        ASSERT_EQ(reel_player_set_gain(player, 0.0), REEL_OK);
        ASSERT_EQ(reel_player_set_separation(player, 40), REEL_OK);
        ASSERT_EQ(reel_player_set_separation(player, 100), REEL_OK);
        for (int32_t channel = 0; channel < reel_song_channel_count(song); ++channel) {
            ASSERT_EQ(reel_song_mute_channel(song, channel, true), REEL_OK);
            ASSERT_EQ(reel_song_solo_channel(song, channel, true), REEL_OK);
            ASSERT_EQ(reel_song_mute_channel(song, channel, false), REEL_OK);
            ASSERT_EQ(reel_song_solo_channel(song, channel, false), REEL_OK);
        }
        ASSERT_EQ(reel_player_measure_levels(player, true), REEL_OK);
        ASSERT_EQ(reel_song_set_row_callback(
                      song, [](void*, reel_song*, int32_t, int32_t, int64_t) {}, nullptr),
                  REEL_OK);
    };
    for (const NamedModule& m : default_modules()) {
        for (uint32_t flags : {0u, uint32_t(REEL_PLAYER_SHARED_VOICES)}) {
            SCOPED_TRACE(::testing::Message() << m.name << (flags ? ", shared voices" : ""));
            SongPtr song = load_bytes(m.bytes);
            const Bytes reference = render_with(song.get(), default_options(flags));
            ASSERT_GT(std::count_if(reference.begin(), reference.end(), [](uint8_t b) { return b != 0; }),
                      DEFAULT_FRAMES);
            EXPECT_SAME_OUTPUT(render_with(song.get(), default_options(flags), neutral), reference,
                               REEL_FORMAT_S16_STEREO);
        }
    }
}

// The format is part of every options record: a record that ends before it is refused, as any
// record too small is, rather than read as some format.
TEST(Defaults, OptionsThatEndBeforeTheFormatAreRefused) {
    reel_player_options small = default_options(0);
    small.size = offsetof(reel_player_options, format);
    reel_error error = REEL_OK;
    EXPECT_EQ(reel_player_open(&small, &error), nullptr);
    EXPECT_EQ(error, REEL_ERROR_RECORD);
}

// ---- Gain --------------------------------------------------------------------------------------

class Gain : public ::testing::TestWithParam<double> {};

// The float output is the untouched one × 10^(dB / 20), as float; the 16-bit output is that
// rounded and clipped (the gain comes before the 16-bit step).
TEST_P(Gain, ScalesTheFloatMixByItsFactor) {
    const double decibels = GetParam();
    const std::vector<uint8_t> module = write_xm(busy_module(4, 125, 3));
    const int32_t frames = 40 * BLOCK;
    const std::vector<float> untouched = render_f32(module, frames);
    ASSERT_GT(peak(untouched), 0.05f);
    const BeforeStart gain = [decibels](reel_player* player, reel_song*) {
        ASSERT_EQ(reel_player_set_gain(player, decibels), REEL_OK);
    };
    const std::vector<float> expected = with_gain(untouched, decibels);
    for (int32_t format : {REEL_FORMAT_F32_STEREO, REEL_FORMAT_S16_STEREO, REEL_FORMAT_S16_MONO}) {
        EXPECT_SAME_OUTPUT(render_play(module, frames, {format, gain}), expected_in(format, expected), format);
    }
}

INSTANTIATE_TEST_SUITE_P(Decibels, Gain, ::testing::Values(6.0, -6.0, -100.0, REEL_MAX_GAIN_DB, -0.5, 0.0),
                         [](const auto& info) {
                             std::string name = std::to_string(int(info.param * 10));
                             std::replace(name.begin(), name.end(), '-', 'm');
                             return "Tenths" + name;
                         });

// 0 dB, set or set back, gives the output of a player never set, in float and in 16 bits.
TEST(GainZero, IsTheOutputOfAPlayerNeverSet) {
    const std::vector<uint8_t> module = write_xm(clipping_module());
    for (int32_t format : {REEL_FORMAT_F32_STEREO, REEL_FORMAT_S16_STEREO}) {
        const Bytes never = render_play(module, 30 * BLOCK, {format});
        const BeforeStart zero = [](reel_player* player, reel_song*) {
            ASSERT_EQ(reel_player_set_gain(player, 0.0), REEL_OK);
        };
        const BeforeStart back = [](reel_player* player, reel_song*) {
            ASSERT_EQ(reel_player_set_gain(player, -17.5), REEL_OK);
            ASSERT_EQ(reel_player_set_gain(player, 0.0), REEL_OK);
        };
        EXPECT_SAME_OUTPUT(render_play(module, 30 * BLOCK, {format, zero}), never, format);
        EXPECT_SAME_OUTPUT(render_play(module, 30 * BLOCK, {format, back}), never, format);
    }
}

// Set during a play, the gain is heard from the next block: the rest of the block mixed comes
// first, as it was.
TEST(GainDuringAPlay, TakesEffectFromTheNextBlock) {
    const std::vector<uint8_t> module = write_xm(busy_module(4, 125, 3));
    const int32_t frames = 20 * BLOCK;
    const std::vector<float> untouched = render_f32(module, frames);
    SongPtr song = load_bytes(module);
    PlayerPtr player = open_format_player(REEL_FORMAT_F32_STEREO);
    ASSERT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);
    Bytes got = pull(player.get(), REEL_FORMAT_F32_STEREO, 5 * BLOCK + 100);
    ASSERT_EQ(reel_player_set_gain(player.get(), -9.0), REEL_OK);
    const Bytes rest = pull(player.get(), REEL_FORMAT_F32_STEREO, frames - (5 * BLOCK + 100));
    got.insert(got.end(), rest.begin(), rest.end());
    std::vector<float> expected = with_gain(untouched, -9.0);
    std::copy(untouched.begin(), untouched.begin() + 2 * 6 * BLOCK, expected.begin());
    EXPECT_SAME_OUTPUT(got, bytes_of(expected), REEL_FORMAT_F32_STEREO);
}

// Out of range, or not a number: refused, and the gain stays as it was.
TEST(GainErrors, OutOfRangeAndNaNLeaveTheGainAsItWas) {
    const std::vector<uint8_t> module = write_xm(busy_module(4, 125, 3));
    const int32_t frames = 10 * BLOCK;
    const std::vector<float> expected = with_gain(render_f32(module, frames), 6.0);
    const BeforeStart refused = [](reel_player* player, reel_song*) {
        ASSERT_EQ(reel_player_set_gain(player, 6.0), REEL_OK);
        for (double decibels : {std::nextafter(REEL_MAX_GAIN_DB, 100.0), 25.0, std::nextafter(REEL_MIN_GAIN_DB, -200.0),
                                -1000.0, std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
            EXPECT_EQ(reel_player_set_gain(player, decibels), REEL_ERROR_RANGE) << decibels;
        }
    };
    EXPECT_SAME_OUTPUT(render_play(module, frames, {REEL_FORMAT_F32_STEREO, refused}), bytes_of(expected),
                       REEL_FORMAT_F32_STEREO);
    EXPECT_EQ(reel_player_set_gain(nullptr, 0.0), REEL_ERROR_NULL);
}

// ---- Separation --------------------------------------------------------------------------------

struct SeparationCase {
    int32_t percent;
    double decibels;  // the gain set with it
};

void PrintTo(const SeparationCase& c, std::ostream* out) { *out << c.percent << " % after " << c.decibels << " dB"; }

class Separation : public ::testing::TestWithParam<SeparationCase> {};

// The float output is the formula applied to the untouched output, after the gain; 0 % gives the
// same left and right, 100 % the output as it was.
TEST_P(Separation, MatchesTheFormulaAfterTheGain) {
    const SeparationCase c = GetParam();
    const std::vector<uint8_t> module = write_xm(channels_module());
    const int32_t frames = 70 * BLOCK;
    const std::vector<float> untouched = render_f32(module, frames);
    const BeforeStart setup = [c](reel_player* player, reel_song*) {
        ASSERT_EQ(reel_player_set_separation(player, c.percent), REEL_OK);
        ASSERT_EQ(reel_player_set_gain(player, c.decibels), REEL_OK);
    };
    const std::vector<float> got = render_f32(module, frames, setup);
    const std::vector<float> expected = with_separation(with_gain(untouched, c.decibels), c.percent);
    EXPECT_SAME_OUTPUT(bytes_of(got), bytes_of(expected), REEL_FORMAT_F32_STEREO);
    if (c.percent == 100 && c.decibels == 0) {
        EXPECT_TRUE(got == untouched);
    }
    if (c.percent == 0) {
        for (size_t i = 0; i < got.size(); i += 2) ASSERT_EQ(got[i], got[i + 1]) << "frame " << i / 2;
    } else {
        EXPECT_NE(got, with_separation(got, 0)) << "the fixture is not mono";
    }
    // The 16-bit output is the float one rounded and clipped.
    EXPECT_SAME_OUTPUT(render_play(module, frames, {REEL_FORMAT_S16_STEREO, setup}),
                       expected_in(REEL_FORMAT_S16_STEREO, expected), REEL_FORMAT_S16_STEREO);
}

INSTANTIATE_TEST_SUITE_P(Percent, Separation,
                         ::testing::Values(SeparationCase{100, 0}, SeparationCase{0, 0}, SeparationCase{50, 0},
                                           SeparationCase{1, 0}, SeparationCase{73, 0}, SeparationCase{30, 6.0},
                                           SeparationCase{0, -4.5}, SeparationCase{100, 3.0}),
                         [](const auto& info) {
                             return "Percent" + std::to_string(info.param.percent) + "Tenths" +
                                    std::to_string(int(std::fabs(info.param.decibels) * 10)) +
                                    (info.param.decibels < 0 ? "Down" : "Up");
                         });

TEST(SeparationErrors, OutOfRangeLeavesTheSeparationAsItWas) {
    const std::vector<uint8_t> module = write_xm(channels_module());
    const int32_t frames = 20 * BLOCK;
    const std::vector<float> expected = with_separation(render_f32(module, frames), 40);
    const BeforeStart refused = [](reel_player* player, reel_song*) {
        ASSERT_EQ(reel_player_set_separation(player, 40), REEL_OK);
        for (int32_t percent : {-1, 101, INT32_MIN, INT32_MAX}) {
            EXPECT_EQ(reel_player_set_separation(player, percent), REEL_ERROR_RANGE) << percent;
        }
    };
    EXPECT_SAME_OUTPUT(bytes_of(render_f32(module, frames, refused)), bytes_of(expected), REEL_FORMAT_F32_STEREO);
    EXPECT_EQ(reel_player_set_separation(nullptr, 50), REEL_ERROR_NULL);
}

// ---- Mute and solo -----------------------------------------------------------------------------

// Mutes and solos, and the channels they leave heard: not muted, and soloed when any is.
struct Listening {
    std::set<int> muted;
    std::set<int> soloed;

    bool heard(int channel) const { return !muted.count(channel) && (soloed.empty() || soloed.count(channel) != 0); }
    std::set<int> unheard(int channels) const {
        std::set<int> out;
        for (int channel = 0; channel < channels; ++channel) {
            if (!heard(channel)) out.insert(channel);
        }
        return out;
    }
    void apply(reel_song* song) const {
        for (int channel : muted) ASSERT_EQ(reel_song_mute_channel(song, channel, true), REEL_OK);
        for (int channel : soloed) ASSERT_EQ(reel_song_solo_channel(song, channel, true), REEL_OK);
    }
};

struct ListeningCase {
    std::string name;
    Listening listening;
    uint32_t flags;
};

void PrintTo(const ListeningCase& c, std::ostream* out) { *out << c.name; }

std::vector<ListeningCase> listening_cases() {
    std::vector<ListeningCase> cases;
    for (uint32_t flags : {0u, uint32_t(REEL_PLAYER_SHARED_VOICES)}) {
        const std::string voices = flags ? "SharedVoices" : "OwnVoices";
        for (int channel = 0; channel < 4; ++channel) {
            cases.push_back({"Mute" + std::to_string(channel) + voices, {{channel}, {}}, flags});
        }
        cases.push_back({"Solo2" + voices, {{}, {2}}, flags});
        cases.push_back({"Solo0And3" + voices, {{}, {0, 3}}, flags});
        cases.push_back({"Mute1Solo1And2" + voices, {{1}, {1, 2}}, flags});
        cases.push_back({"MuteEverySoloedChannel" + voices, {{0, 3}, {0, 3}}, flags});
    }
    return cases;
}

class Listen : public ::testing::TestWithParam<ListeningCase> {
protected:
    const Listening& listening() const { return GetParam().listening; }
    uint32_t flags() const { return GetParam().flags; }
};

// The channels not heard sound as if their notes were taken out of the module: the float output
// is exactly that module's. Set on the Song before it starts, they apply from its first frame;
// the channel state says which are heard.
TEST_P(Listen, ChannelsNotHeardSoundAsTheModuleWithoutTheirNotes) {
    const XmModule module = channels_module();
    const std::vector<float> reference =
        render_f32(without_notes(module, listening().unheard(4)), CHANNELS_FRAMES, {}, flags());
    const std::vector<float> whole = render_f32(write_xm(module), CHANNELS_FRAMES, {}, flags());
    if (!listening().unheard(4).empty()) {
        ASSERT_NE(reference, whole) << "the channels taken out sound";
    }

    SongPtr song = load_bytes(write_xm(module));
    listening().apply(song.get());
    for (int32_t channel = 0; channel < 4; ++channel) {
        reel_channel_state state{sizeof(reel_channel_state), -1, -1, -1, -1, -1, !listening().heard(channel)};
        ASSERT_EQ(reel_song_get_channel_state(song.get(), channel, &state), REEL_OK);
        EXPECT_EQ(state.heard, listening().heard(channel)) << "in no player, channel " << channel;
        EXPECT_EQ(state.note, 0);
        EXPECT_EQ(state.instrument, 0);
        EXPECT_EQ(state.level, 0.0f);
    }
    PlayerPtr player = open_format_player(REEL_FORMAT_F32_STEREO, RATE, flags());
    ASSERT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);
    const Bytes got = pull(player.get(), REEL_FORMAT_F32_STEREO, CHANNELS_FRAMES);
    EXPECT_SAME_OUTPUT(got, bytes_of(reference), REEL_FORMAT_F32_STEREO);
    for (int32_t channel = 0; channel < 4; ++channel) {
        reel_channel_state state{sizeof(reel_channel_state), -1, -1, -1, -1, -1, !listening().heard(channel)};
        ASSERT_EQ(reel_song_get_channel_state(song.get(), channel, &state), REEL_OK);
        EXPECT_EQ(state.heard, listening().heard(channel)) << "playing, channel " << channel;
    }
}

INSTANTIATE_TEST_SUITE_P(Channels, Listen, ::testing::ValuesIn(listening_cases()),
                         [](const auto& info) { return info.param.name; });

// A mute or solo changed during a play is heard from the next block, and at once: the voice
// went on moving while it was not heard, so the frames are those of a render set that way from
// the start.
TEST(ListenDuringAPlay, AChangeIsHeardFromTheNextBlockWhereTheVoiceWouldBe) {
    const XmModule module = channels_module();
    struct Change {
        const char* what;
        std::function<reel_error(reel_song*, bool)> set;
        std::set<int> unheard_when_set;  // channels not heard while the setting is on
    };
    const Change changes[] = {
        {"mute 1", [](reel_song* song, bool on) { return reel_song_mute_channel(song, 1, on); }, {1}},
        {"mute 3", [](reel_song* song, bool on) { return reel_song_mute_channel(song, 3, on); }, {3}},
        {"solo 0", [](reel_song* song, bool on) { return reel_song_solo_channel(song, 0, on); }, {1, 2, 3}},
    };
    const std::vector<float> whole = render_f32(write_xm(module), CHANNELS_FRAMES);
    for (const Change& change : changes) {
        const std::vector<float> set = render_f32(without_notes(module, change.unheard_when_set), CHANNELS_FRAMES);
        for (bool on_first : {true, false}) {
            for (int32_t switch_block : {20, 60, 81}) {
                SCOPED_TRACE(::testing::Message() << change.what << (on_first ? " then off" : " then on")
                                                  << " after block " << switch_block);
                const std::vector<float>& first = on_first ? set : whole;
                const std::vector<float>& second = on_first ? whole : set;
                const size_t at = 2 * size_t(switch_block) * BLOCK;
                ASSERT_FALSE(std::equal(first.begin() + at, first.begin() + at + 2 * BLOCK, second.begin() + at))
                    << "the change is heard in the block after it";
                SongPtr song = load_bytes(write_xm(module));
                PlayerPtr player = open_format_player(REEL_FORMAT_F32_STEREO);
                ASSERT_EQ(change.set(song.get(), on_first), REEL_OK);
                ASSERT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);
                Bytes got = pull(player.get(), REEL_FORMAT_F32_STEREO, switch_block * BLOCK);
                ASSERT_EQ(change.set(song.get(), !on_first), REEL_OK);
                const Bytes rest = pull(player.get(), REEL_FORMAT_F32_STEREO, CHANNELS_FRAMES - switch_block * BLOCK);
                got.insert(got.end(), rest.begin(), rest.end());
                std::vector<float> expected(first.begin(), first.begin() + at);
                expected.insert(expected.end(), second.begin() + at, second.end());
                EXPECT_SAME_OUTPUT(got, bytes_of(expected), REEL_FORMAT_F32_STEREO);
            }
        }
    }
}

// Every channel soloed in turn: the solo renders add up to the whole one. Each is the sum of the
// same voice contributions in another order, so they differ only by float rounding: far less
// than a unit of 16 bits per channel in F32 × 32,768 (the bound checked here is 1/32 of one per
// channel).
TEST(Solo, TheSoloRendersOfEveryChannelSumToTheWhole) {
    for (const XmModule& module : {channels_module(), busy_module(6, 117, 5)}) {
        const std::vector<uint8_t> bytes = write_xm(module);
        const int32_t frames = 60 * BLOCK;
        const std::vector<float> whole = render_f32(bytes, frames);
        std::vector<double> sum(whole.size(), 0.0);
        for (int32_t channel = 0; channel < module.channels; ++channel) {
            const std::vector<float> solo = render_f32(bytes, frames, [channel](reel_player*, reel_song* song) {
                ASSERT_EQ(reel_song_solo_channel(song, channel, true), REEL_OK);
            });
            ASSERT_GT(peak(solo), 0.001f) << "channel " << channel << " sounds";
            for (size_t i = 0; i < sum.size(); ++i) sum[i] += double(solo[i]) * 32768;
        }
        const double bound = module.channels / 32.0;
        double worst = 0;
        for (size_t i = 0; i < sum.size(); ++i) worst = std::max(worst, std::fabs(sum[i] - double(whole[i]) * 32768));
        EXPECT_LE(worst, bound) << module.channels << " channels";
    }
}

TEST(ListenErrors, ChannelsOutsideTheSongAndNullSongs) {
    SongPtr song = load_bytes(write_xm(channels_module()));
    for (int32_t channel : {-1, 4, 256, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(reel_song_mute_channel(song.get(), channel, true), REEL_ERROR_RANGE) << channel;
        EXPECT_EQ(reel_song_solo_channel(song.get(), channel, true), REEL_ERROR_RANGE) << channel;
        reel_channel_state state{sizeof(reel_channel_state), -7, -7, -7, -7, -7, true};
        EXPECT_EQ(reel_song_get_channel_state(song.get(), channel, &state), REEL_ERROR_RANGE) << channel;
    }
    EXPECT_EQ(reel_song_mute_channel(nullptr, 0, true), REEL_ERROR_NULL);
    EXPECT_EQ(reel_song_solo_channel(nullptr, 0, true), REEL_ERROR_NULL);
    reel_channel_state state{sizeof(reel_channel_state), -7, -7, -7, -7, -7, true};
    EXPECT_EQ(reel_song_get_channel_state(nullptr, 0, &state), REEL_ERROR_NULL);
    EXPECT_EQ(reel_song_get_channel_state(song.get(), 0, nullptr), REEL_ERROR_NULL);
    state.size = sizeof(reel_channel_state) - 1;
    EXPECT_EQ(reel_song_get_channel_state(song.get(), 0, &state), REEL_ERROR_RECORD);
    EXPECT_EQ(state.note, -7) << "untouched";
    EXPECT_EQ(reel_player_measure_levels(nullptr, true), REEL_ERROR_NULL);
    EXPECT_EQ(reel_song_set_row_callback(nullptr, nullptr, nullptr), REEL_ERROR_NULL);

    // Refused channels change nothing: the render is the whole module's.
    const std::vector<uint8_t> module = write_xm(channels_module());
    EXPECT_SAME_OUTPUT(render_play(module, 20 * BLOCK,
                                   {REEL_FORMAT_F32_STEREO,
                                    [](reel_player*, reel_song* refused) {
                                        reel_song_mute_channel(refused, 4, true);
                                        reel_song_solo_channel(refused, -1, true);
                                    }}),
                       render_play(module, 20 * BLOCK, {REEL_FORMAT_F32_STEREO}), REEL_FORMAT_F32_STEREO);
}

// ---- Channel state -----------------------------------------------------------------------------

// A channel's note, instrument, volume and panning after `blocks` blocks, as the fixture's cells
// set them (row `row` being the last read then); volume and panning -1: not yet set.
struct StateCheck {
    int32_t blocks;
    int32_t row;
    int32_t channel;
    int32_t note, instrument, volume, panning;
};

// channels_module's cells, read by hand. Instruments: 1 (volume 48, panning 64), 2 (64, 200),
// 3 (30, 128); a volume column 0x10 + v sets volume v, 0xC0 + p panning p × 16.
const StateCheck STATE_CHECKS[] = {
    {3, 0, 0, 49, 1, 48, 64},    {3, 0, 1, 37, 2, 16, 200},   {3, 0, 2, 0, 0, -1, -1},    {3, 0, 3, 30, 1, 48, 64},
    {14, 2, 0, 49, 1, 48, 64},   {14, 2, 1, 44, 3, 30, 128},  {14, 2, 2, 61, 3, 30, 128}, {38, 6, 0, 56, 1, 32, 64},
    {38, 6, 1, 44, 3, 30, 64},   {38, 6, 2, 65, 1, 8, 64},    {56, 9, 0, 56, 1, 64, 64},  {56, 9, 1, 44, 3, 30, 64},
    {56, 9, 3, 30, 1, 48, 64},   {75, 14, 0, 60, 2, 64, 200}, {75, 14, 1, 49, 1, 48, 64}, {75, 14, 2, 53, 2, 64, 200},
    {75, 14, 3, 40, 2, 64, 200},
};

int32_t row_at_frame(const Schedule& rows, int64_t frame) {
    int64_t start = 0;
    for (const PlayedRow& row : rows) {
        start += row_frames(row, RATE);
        if (frame < start) return row.row;
    }
    return -1;
}

reel_channel_state channel_state(const reel_song* song, int32_t channel) {
    reel_channel_state state{sizeof(reel_channel_state), -7, -7, -7, -7, -7, false};
    EXPECT_EQ(reel_song_get_channel_state(song, channel, &state), REEL_OK);
    return state;
}

// Note, instrument, volume and panning are what the cells set, at known times; the level is 0
// while levels are not measured.
TEST(ChannelState, IsWhatTheCellsSetAtKnownTimes) {
    const Schedule rows = channels_schedule();
    SongPtr song = load_bytes(write_xm(channels_module()));
    PlayerPtr player = open_format_player(REEL_FORMAT_S16_STEREO);
    ASSERT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);
    int32_t blocks = 0;
    for (const StateCheck& check : STATE_CHECKS) {
        SCOPED_TRACE(::testing::Message() << "after block " << check.blocks << ", channel " << check.channel);
        ASSERT_EQ(row_at_frame(rows, int64_t(check.blocks) * BLOCK - 1), check.row) << "the table's row";
        if (check.blocks > blocks) pull(player.get(), REEL_FORMAT_S16_STEREO, (check.blocks - blocks) * BLOCK);
        blocks = check.blocks;
        const reel_channel_state state = channel_state(song.get(), check.channel);
        EXPECT_EQ(state.note, check.note);
        EXPECT_EQ(state.instrument, check.instrument);
        if (check.volume >= 0) {
            EXPECT_EQ(state.volume, check.volume);
            EXPECT_EQ(state.panning, check.panning);
        }
        EXPECT_EQ(state.level, 0.0f) << "levels are not measured";
        EXPECT_TRUE(state.heard);
    }
}

// With levels measured, a channel's level is the peak |value| of its voice's contribution in the
// last block: the peak of max(|L|, |R|) over that block of the float render of the channel
// soloed. Neither the master gain nor the separation (applied to the finished mix) changes it.
TEST(ChannelState, TheLevelIsThePeakOfTheChannelAloneInTheLastBlock) {
    const std::vector<uint8_t> module = write_xm(channels_module());
    const int32_t blocks[] = {3, 14, 38, 56, 75, 100};
    const int32_t frames = blocks[std::size(blocks) - 1] * BLOCK;
    std::vector<std::vector<float>> solo;
    for (int32_t channel = 0; channel < 4; ++channel) {
        solo.push_back(render_f32(module, frames, [channel](reel_player*, reel_song* song) {
            ASSERT_EQ(reel_song_solo_channel(song, channel, true), REEL_OK);
        }));
    }
    const auto peak_in_block = [&](int32_t channel, int32_t block) {
        const auto first = solo[channel].begin() + 2 * size_t(block) * BLOCK;
        return peak(std::vector<float>(first, first + 2 * BLOCK));
    };
    for (double decibels : {0.0, 7.5}) {
        SCOPED_TRACE(::testing::Message() << decibels << " dB, separation " << (decibels == 0 ? 100 : 25));
        SongPtr song = load_bytes(module);
        PlayerPtr player = open_format_player(REEL_FORMAT_F32_STEREO);
        ASSERT_EQ(reel_player_set_gain(player.get(), decibels), REEL_OK);
        ASSERT_EQ(reel_player_set_separation(player.get(), decibels == 0 ? 100 : 25), REEL_OK);
        ASSERT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);
        ASSERT_EQ(reel_player_measure_levels(player.get(), true), REEL_OK);
        int32_t done = 0;
        int sounding = 0;
        for (int32_t block : blocks) {
            pull(player.get(), REEL_FORMAT_F32_STEREO, (block - done) * BLOCK);
            done = block;
            for (int32_t channel = 0; channel < 4; ++channel) {
                const float expected = peak_in_block(channel, block - 1);
                EXPECT_EQ(channel_state(song.get(), channel).level, expected)
                    << "channel " << channel << " after block " << block;
                sounding += expected > 0;
            }
        }
        EXPECT_GT(sounding, 15) << "the fixture's channels sound at most of the times checked";
    }
}

// Levels are measured from the next block on, and stop being measured the same way.
TEST(ChannelState, LevelsAreMeasuredFromTheNextBlock) {
    const std::vector<uint8_t> module = write_xm(channels_module());
    const std::vector<float> solo = render_f32(module, 30 * BLOCK, [](reel_player*, reel_song* song) {
        ASSERT_EQ(reel_song_solo_channel(song, 0, true), REEL_OK);
    });
    const auto peak_in_block = [&](int32_t block) {
        return peak(std::vector<float>(solo.begin() + 2 * block * BLOCK, solo.begin() + 2 * (block + 1) * BLOCK));
    };
    SongPtr song = load_bytes(module);
    PlayerPtr player = open_format_player(REEL_FORMAT_S16_STEREO);
    ASSERT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);
    pull(player.get(), REEL_FORMAT_S16_STEREO, 10 * BLOCK);
    ASSERT_GT(peak_in_block(9), 0.0f);
    ASSERT_EQ(reel_player_measure_levels(player.get(), true), REEL_OK);
    EXPECT_EQ(channel_state(song.get(), 0).level, 0.0f) << "the last block was not measured";
    pull(player.get(), REEL_FORMAT_S16_STEREO, BLOCK);
    EXPECT_EQ(channel_state(song.get(), 0).level, peak_in_block(10));
    pull(player.get(), REEL_FORMAT_S16_STEREO, BLOCK + 10);  // mixes block 12 as well
    EXPECT_EQ(channel_state(song.get(), 0).level, peak_in_block(12));
    ASSERT_EQ(reel_player_measure_levels(player.get(), false), REEL_OK);
    pull(player.get(), REEL_FORMAT_S16_STEREO, BLOCK);
    EXPECT_EQ(channel_state(song.get(), 0).level, 0.0f) << "no longer measured";
}

// ---- Row callbacks -----------------------------------------------------------------------------

// Two channels: a tone on channel 0 of each pattern's row 0, and on channel 1 speed 4, 140 BPM
// from row 3 and a break after row 5 into row 2 of order 1, where the speed becomes 7 at row 4 and
// the tempo 97 BPM at row 6. Order 1 runs off the end back to order 0.
XmModule rows_module() {
    XmModule module;
    module.channels = 2;
    module.orders = {0, 1};
    module.patterns = {XmPattern{.rows = 8}, XmPattern{.rows = 8}};
    module.instruments.emplace_back().samples.push_back(XmSample{
        .pcm = tone(400, 40, 9000), .sixteen_bit = true, .loop = XmLoop::forward, .loop_start = 0, .loop_length = 400});
    module.cell(0, 0, 0) = {.note = 49, .instrument = 1};
    module.cell(1, 0, 0) = {.note = 56, .instrument = 1};
    module.cell(0, 0, 1) = {.effect = SET_SPEED_OR_TEMPO, .param = 4};
    module.cell(0, 3, 1) = {.effect = SET_SPEED_OR_TEMPO, .param = 140};
    module.cell(0, 5, 1) = {.effect = PATTERN_BREAK, .param = 0x02};
    module.cell(1, 4, 1) = {.effect = SET_SPEED_OR_TEMPO, .param = 7};
    module.cell(1, 6, 1) = {.effect = SET_SPEED_OR_TEMPO, .param = 97};
    return module;
}

// The rows of `passes` passes through rows_module: the first at 125 BPM until row 3, the later
// ones at 97 BPM, left by the pass before, until row 3.
Schedule rows_schedule(int passes) {
    Schedule rows;
    for (int pass = 0; pass < passes; ++pass) {
        add_rows(rows, 0, 0, 2, 4, pass == 0 ? 125 : 97);
        add_rows(rows, 0, 3, 5, 4, 140);
        add_rows(rows, 1, 2, 3, 4, 140);
        add_rows(rows, 1, 4, 5, 7, 140);
        add_rows(rows, 1, 6, 7, 7, 97);
    }
    return rows;
}

struct RowEvent {
    int32_t order;
    int32_t row;
    int64_t frame;
    bool operator==(const RowEvent& other) const {
        return order == other.order && row == other.row && frame == other.frame;
    }
};

void PrintTo(const RowEvent& event, std::ostream* out) {
    *out << "(order " << event.order << ", row " << event.row << " at " << event.frame << ")";
}

// What a row callback was told, and for which Song.
struct RowLog {
    std::mutex mutex;
    std::vector<RowEvent> events;
    reel_song* expected_song = nullptr;
    int wrong_song = 0;
    reel_player* player = nullptr;  // when set, the player's time is read at each call
    std::vector<int64_t> heard_at_call;

    static void tell(void* user, reel_song* song, int32_t order, int32_t row, int64_t output_frame) {
        auto* log = static_cast<RowLog*>(user);
        reel_player_time time{sizeof(reel_player_time), -1, -1, -1};
        if (log->player) {
            EXPECT_EQ(reel_player_get_time(log->player, &time), REEL_OK);
        }
        const std::lock_guard lock(log->mutex);
        log->wrong_song += song != log->expected_song;
        log->events.push_back({order, row, output_frame});
        if (log->player) log->heard_at_call.push_back(time.heard);
    }
    // The rows told since the last call, and the player's heard frame at each call.
    std::vector<RowEvent> taken(std::vector<int64_t>* heard = nullptr) {
        const std::lock_guard lock(mutex);
        std::vector<RowEvent> out;
        out.swap(events);
        if (heard) heard->insert(heard->end(), heard_at_call.begin(), heard_at_call.end());
        heard_at_call.clear();
        return out;
    }
};

// The rows of `rows` that begin in [from, until) of the Song's frames, told at output frames
// `offset` on from the Song's frame `from`.
std::vector<RowEvent> expected_rows(const Schedule& rows, int32_t rate, int64_t from, int64_t until, int64_t offset) {
    std::vector<RowEvent> events;
    int64_t start = 0;
    for (const PlayedRow& row : rows) {
        if (start >= from && start < until) events.push_back({row.order, row.row, offset + start - from});
        start += row_frames(row, rate);
    }
    return events;
}

struct RowStartCase {
    int32_t rate;
    int32_t frames_before;  // rendered before the Song starts
};

void PrintTo(const RowStartCase& c, std::ostream* out) {
    *out << c.rate << " Hz after " << c.frames_before << " frames";
}

class RowCallback : public ::testing::TestWithParam<RowStartCase> {};

// Each row is told once, when it begins, with the output frame of its first tick: the Song's row
// start worked out from tick lengths, after the block in which the Song started.
TEST_P(RowCallback, TellsEveryRowAtItsFirstTickInThePlayersFrames) {
    const RowStartCase c = GetParam();
    const int32_t block = reel_block_frames(c.rate);
    const Schedule rows = rows_schedule(3);
    const int64_t song_frames = schedule_frames(rows, c.rate) - 5 * block;
    SongPtr song = load_bytes(write_xm(rows_module()));
    RowLog log;
    log.expected_song = song.get();
    ASSERT_EQ(reel_song_set_row_callback(song.get(), RowLog::tell, &log), REEL_OK);
    PlayerPtr player = open_format_player(REEL_FORMAT_S16_STEREO, c.rate);
    if (c.frames_before > 0) pull(player.get(), REEL_FORMAT_S16_STEREO, c.frames_before);
    ASSERT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);
    // The Song starts with the next block the player mixes.
    const int64_t start = (c.frames_before + block - 1) / block * block;
    const int64_t total = (start + song_frames) / block * block;  // whole blocks: every tick mixed is told
    for (int64_t done = c.frames_before; done < total;) {
        const int32_t chunk = int32_t(std::min<int64_t>(1337, total - done));
        pull(player.get(), REEL_FORMAT_S16_STEREO, chunk);
        done += chunk;
    }
    const std::vector<RowEvent> expected = expected_rows(rows, c.rate, 0, total - start, start);
    ASSERT_GT(expected.size(), 30u);
    EXPECT_EQ(log.taken(), expected);
    EXPECT_EQ(log.wrong_song, 0);
}

INSTANTIATE_TEST_SUITE_P(Starts, RowCallback,
                         ::testing::Values(RowStartCase{44100, 0}, RowStartCase{44100, 3 * 884},
                                           RowStartCase{44100, 3 * 884 + 100}, RowStartCase{22050, 5 * 444 + 443},
                                           RowStartCase{48000, 2 * 960}),
                         [](const auto& info) {
                             return std::to_string(info.param.rate) + "HzAfter" +
                                    std::to_string(info.param.frames_before) + "Frames";
                         });

// A seek passes rows silently: none of them is told, during the seek or after; the rows from
// the block it lands on are told at the output frames where they are heard.
TEST(RowCallbackAndSeek, RowsPassedAreNotToldAndLaterOnesAreAtTheirFrames) {
    const Schedule rows = rows_schedule(3);
    const int64_t length = schedule_frames(rows, RATE);
    SongPtr song = load_bytes(write_xm(rows_module()));
    RowLog log;
    log.expected_song = song.get();
    ASSERT_EQ(reel_song_set_row_callback(song.get(), RowLog::tell, &log), REEL_OK);
    PlayerPtr player = open_format_player(REEL_FORMAT_S16_STEREO);
    ASSERT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);
    int64_t output = 0;
    pull(player.get(), REEL_FORMAT_S16_STEREO, 10 * BLOCK);
    output += 10 * BLOCK;
    for (int64_t target : {int64_t(0), int64_t(25 * BLOCK + 1), length / 2, int64_t(7 * BLOCK), length - 20 * BLOCK}) {
        SCOPED_TRACE(::testing::Message() << "seek to " << target);
        log.taken();
        ASSERT_EQ(reel_song_seek(song.get(), target), REEL_OK);
        EXPECT_TRUE(log.taken().empty()) << "rows told during the seek";
        const int64_t landed = (target + BLOCK - 1) / BLOCK * BLOCK;
        const int32_t blocks = 12;
        pull(player.get(), REEL_FORMAT_S16_STEREO, blocks * BLOCK);
        const std::vector<RowEvent> expected = expected_rows(rows, RATE, landed, landed + blocks * BLOCK, output);
        ASSERT_GE(expected.size(), 2u);
        EXPECT_EQ(log.taken(), expected);
        output += blocks * BLOCK;
    }
    EXPECT_EQ(log.wrong_song, 0);
}

// With a device: every row is told at the frame of the device's stream where its first tick
// begins, before the device plays it, and that frame of the ring holds the row's sound, which the
// test checks against a pulled render.
TEST(RowCallbackThreaded, TellsTheFrameOfTheDevicesStreamWhereTheRowIsHeard) {
    const Schedule rows = rows_schedule(2);
    const std::vector<uint8_t> module = write_xm(rows_module());
    const int64_t length = schedule_frames(rows, RATE);
    const std::vector<int16_t> pulled = render_alone(module, int32_t(length));
    SongPtr song = load_bytes(module);
    TestDevice device;
    PlayerPtr player = open_threaded_player(device);
    ASSERT_TRUE(player);
    const int64_t ring_frames = device.ring_bytes / 4;
    RowLog log;
    log.expected_song = song.get();
    log.player = player.get();
    ASSERT_EQ(reel_song_set_row_callback(song.get(), RowLog::tell, &log), REEL_OK);
    ASSERT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);

    std::vector<RowEvent> told;
    std::vector<int64_t> heard_at_call;
    int64_t song_start = -1;
    int64_t played = BLOCK / 3;
    int ring_checks = 0;
    for (int step = 0; step < 400; ++step) {
        device.played = uint64_t(played) * 4;
        ASSERT_EQ(reel_player_wait_for_mixing(player.get()), REEL_OK);
        reel_player_time time{sizeof(reel_player_time), -1, -1, -1};
        ASSERT_EQ(reel_player_get_time(player.get(), &time), REEL_OK);
        const std::vector<RowEvent> fresh = log.taken(&heard_at_call);
        if (song_start < 0 && !fresh.empty()) song_start = fresh.front().frame;
        // The Song's frames run with the player's from its start.
        reel_song_time song_time{sizeof(reel_song_time), -1, -1, -1, -1};
        ASSERT_EQ(reel_song_get_time(song.get(), &song_time), REEL_OK);
        if (song_start >= 0 && song_time.frames < length) {
            ASSERT_EQ(time.rendered - song_time.frames, song_start) << "step " << step;
        }
        // The ring holds frames [rendered − ring, rendered): a row just told sounds there as in
        // the pulled render.
        for (const RowEvent& event : fresh) {
            for (int64_t frame = event.frame; frame < event.frame + 64; ++frame) {
                if (frame < time.rendered - ring_frames || frame >= time.rendered) continue;
                const int64_t song_frame = frame - song_start;
                if (song_frame >= length) continue;
                const int16_t* ring = device.ring + 2 * (frame % ring_frames);
                ASSERT_EQ(ring[0], pulled[2 * song_frame]) << "frame " << frame;
                ASSERT_EQ(ring[1], pulled[2 * song_frame + 1]) << "frame " << frame;
                ++ring_checks;
            }
        }
        told.insert(told.end(), fresh.begin(), fresh.end());
        if (song_start >= 0 && time.rendered - song_start >= length) break;
        played += BLOCK;
    }
    ASSERT_GE(song_start, 0);
    EXPECT_EQ(song_start % BLOCK, 0) << "a Song starts with a block";
    const std::vector<RowEvent> expected = expected_rows(rows, RATE, 0, length, song_start);
    ASSERT_GE(told.size(), expected.size());
    told.resize(expected.size());
    EXPECT_EQ(told, expected);
    ASSERT_GE(heard_at_call.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_LE(heard_at_call[i], expected[i].frame) << "told before it is heard: row " << i;
        EXPECT_LE(expected[i].frame - heard_at_call[i], ring_frames + BLOCK) << "told a ring ahead at most";
    }
    EXPECT_GT(ring_checks, 64 * int(expected.size()) / 2);
    EXPECT_EQ(log.wrong_song, 0);
}

}  // namespace
