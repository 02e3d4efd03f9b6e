// Notes and effects tick by tick, as the channel and its Voice see them.
#include "tests/replay/replay_fixture.h"

#include "sound/voice.h"

namespace {

// A test stores this before a tick and then reads position_int == 0 as the sign that the voice was
// started or restarted on that tick.
constexpr uint32_t UNTOUCHED = 500;  // a play position that only a voice start resets

// The note's instrument number is 0, so instrument_index stays 0. The voice is handed instrument
// 0's first sample but at volume 0.
TEST_F(ReplayTest, NoteWithoutAnInstrumentOnAFreshChannelStaysSilent) {
    XmModule module = test_module(1, {4});
    module.cell(0, 0, 0) = {.note = NOTE_C4};
    start(module);
    tick();
    EXPECT_EQ(channel(0).instrument_index, 0);
    EXPECT_EQ(voice(0).sample, song->instruments[0].samples[0]);
    EXPECT_EQ(voice(0).volume, 0);
}

// C4 is period 4608 in linear mode. The sample's volume 64 reaches the voice as 127, the centre
// panning as 128, and the voice's step matches 8363 Hz.
TEST_F(ReplayTest, NoteStartsTheVoiceAtFullVolumeAndPitch) {
    XmModule module = test_module(1, {4});
    module.cell(0, 0, 0) = {.note = NOTE_C4, .instrument = 1};
    start(module);
    tick();
    EXPECT_EQ(channel(0).period, 4608);
    EXPECT_EQ(voice(0).sample, song->instruments[0].samples[0]);
    EXPECT_EQ(voice(0).volume, 127);
    EXPECT_EQ(voice(0).pan, 128);
    EXPECT_EQ(step(voice(0)), step_of(8363));
}

// In Amiga mode the same note is period 1712, and it sounds one hertz lower than in linear mode.
TEST_F(ReplayTest, AmigaNoteStartsAt8362Hz) {
    XmModule module = test_module(1, {4});
    module.linear_frequencies = false;
    module.cell(0, 0, 0) = {.note = NOTE_C4, .instrument = 1};
    start(module);
    tick();
    EXPECT_EQ(channel(0).period, 1712);
    EXPECT_EQ(step(voice(0)), step_of(8362));
}

// ED3: the voice has no sample on ticks 0 to 2 and starts on tick 3 with the normal volume and
// pitch.
TEST_F(ReplayTest, NoteDelayStartsTheNoteOnItsTick) {
    XmModule module = test_module(1, {4});
    module.cell(0, 0, 0) = {.note = NOTE_C4, .instrument = 1, .effect = 0xE, .param = 0xD3};
    start(module);
    for (int32_t t = 0; t < 3; ++t) {
        tick();
        EXPECT_EQ(voice(0).sample, nullptr) << "tick " << t;
    }
    tick();
    EXPECT_EQ(voice(0).sample, song->instruments[0].samples[0]);
    EXPECT_EQ(voice(0).volume, 127);
    EXPECT_EQ(step(voice(0)), step_of(8363));
}

// With ED6, the delay is as long as the row, so its tick never comes and twelve ticks pass without
// a sample.
TEST_F(ReplayTest, NoteDelayAsLongAsTheRowNeverPlays) {
    XmModule module = test_module(1, {4});
    module.cell(0, 0, 0) = {.note = NOTE_C4, .instrument = 1, .effect = 0xE, .param = 0xD6};
    start(module);
    tick(12);
    EXPECT_EQ(voice(0).sample, nullptr);
}

// EC2: the full volume holds on ticks 0 and 1, and both the channel and the voice are silenced on
// tick 2.
TEST_F(ReplayTest, NoteCutSilencesOnItsTick) {
    XmModule module = test_module(1, {4});
    module.cell(0, 0, 0) = {.note = NOTE_C4, .instrument = 1, .effect = 0xE, .param = 0xC2};
    start(module);
    tick(2);
    EXPECT_EQ(voice(0).volume, 127);
    tick();
    EXPECT_EQ(channel(0).volume, 0);
    EXPECT_EQ(voice(0).volume, 0);
}

// E92 restarts the sample on every second tick: tick 0 by the note itself, then ticks 2 and 4.
TEST_F(ReplayTest, RetriggerE92RestartsOnTicksTwoAndFour) {
    XmModule module = test_module(1, {4});
    module.cell(0, 0, 0) = {.note = NOTE_C4, .instrument = 1, .effect = 0xE, .param = 0x92};
    start(module);
    std::vector<int32_t> started;
    for (int32_t t = 0; t < 6; ++t) {
        voice(0).position_int = UNTOUCHED;
        tick();
        if (voice(0).position_int == 0) started.push_back(t);
    }
    EXPECT_EQ(started, (std::vector<int32_t>{0, 2, 4}));
}

// The volume byte of the note's cell, the Rxy parameter, and the channel volume expected on each
// later tick of the row.
struct RetriggerCase {
    uint8_t volume_byte;
    uint8_t param;
    std::vector<int32_t> volumes;  // on ticks 1, 2, ...
};

// The high nibble changes the volume and the low nibble is the interval. 0x61 starts from the
// sample's 64: 64 × 2/3 = 42, then 28, then 18 truncated from 18.67. 0x72 leaves 40 on tick 1 and
// halves it on tick 2. Each case also checks that the voice restarts exactly on the ticks that are
// multiples of the interval.
TEST_F(ReplayTest, MultiRetriggerChangesTheVolume) {
    const RetriggerCase cases[] = {
        {0, 0x61, {42, 28, 18}},      // two thirds, toward zero
        {0x10 + 40, 0xF1, {64, 64}},  // doubled, clamped to 64
        {0x10 + 40, 0x72, {40, 20}},  // halved on every second tick
        {0x10 + 10, 0x51, {0, 0}},    // minus 16, clamped to 0
        {0x10 + 40, 0x01, {40, 40}},  // retrigger only
    };
    for (const RetriggerCase& c : cases) {
        XmModule module = test_module(1, {4}, 4);
        module.cell(0, 0, 0) = {
            .note = NOTE_C4, .instrument = 1, .volume = c.volume_byte, .effect = 0x1B, .param = c.param};
        start(module);
        tick();
        // A zero interval would make the modulo below undefined; every case here has an interval
        // of 1 or 2.
        const int32_t interval = c.param & 15;
        for (size_t i = 0; i < c.volumes.size(); ++i) {
            voice(0).position_int = UNTOUCHED;
            tick();
            const int32_t t = static_cast<int32_t>(i) + 1;
            EXPECT_EQ(channel(0).volume, c.volumes[i]) << std::hex << int(c.param) << std::dec << " tick " << t;
            EXPECT_EQ(voice(0).position_int == 0, t % interval == 0) << std::hex << int(c.param) << " tick " << t;
        }
    }
}

class TonePortamento : public ReplayTest, public ::testing::WithParamInterface<bool> {};

// Param 0x08 slides 8 × 4 = 32 units a tick. The first row takes six ticks, so row 1 starts after
// tick(6). Its row tick keeps 4608, and the later ticks step down to D4's 4480 and hold there. The
// unchanged position shows that the voice was never restarted.
TEST_P(TonePortamento, SlidesToTheNewNoteWithoutRetrigger) {
    const bool with_instrument = GetParam();
    XmModule module = test_module(1, {4});
    module.cell(0, 0, 0) = {.note = NOTE_C4, .instrument = 1, .volume = 0x10 + 32};
    module.cell(0, 1, 0) = {
        .note = NOTE_D4, .instrument = static_cast<uint8_t>(with_instrument ? 1 : 0), .effect = 3, .param = 0x08};
    start(module);
    tick(6);
    voice(0).position_int = UNTOUCHED;
    std::vector<int32_t> periods;
    for (int32_t t = 0; t < 6; ++t) {
        tick();
        periods.push_back(channel(0).period);
    }
    // 32 units a tick from 4608 down to 4480, exactly.
    EXPECT_EQ(periods, (std::vector<int32_t>{4608, 4576, 4544, 4512, 4480, 4480}));
    EXPECT_EQ(channel(0).porta_target, 4480);
    EXPECT_EQ(voice(0).position_int, UNTOUCHED) << "the voice was restarted";
    // An instrument number resets the volume to the sample's; without one it stays.
    EXPECT_EQ(channel(0).volume, with_instrument ? 64 : 32);
}

INSTANTIATE_TEST_SUITE_P(ReplayTest, TonePortamento, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "with_instrument" : "without_instrument");
});

// Volume-column F1 sets speed 1 × 16 = 16 and a target of D4's 4480. The period already reads 4480
// after row 1's first tick, without the voice being restarted.
TEST_F(ReplayTest, VolumeColumnTonePortamentoJumpsToTheNoteWithoutRetrigger) {
    XmModule module = test_module(1, {4});
    module.cell(0, 0, 0) = {.note = NOTE_C4, .instrument = 1};
    module.cell(0, 1, 0) = {.note = NOTE_D4, .volume = 0xF1};
    start(module);
    tick(6);
    voice(0).position_int = UNTOUCHED;
    tick();
    EXPECT_EQ(channel(0).period, 4480);
    EXPECT_EQ(channel(0).porta_target, 4480);
    EXPECT_EQ(channel(0).porta_speed, 16);
    EXPECT_EQ(voice(0).position_int, UNTOUCHED);
}

// Expected period offsets for +3 and +7 semitones, and the frequency in hertz at +3.
struct ArpeggioCase {
    bool linear;
    int32_t up3;
    int32_t up7;
    int32_t hz_up3;
};

void PrintTo(const ArpeggioCase& c, std::ostream* out) { *out << (c.linear ? "linear" : "amiga"); }

class Arpeggio : public ReplayTest, public ::testing::WithParamInterface<ArpeggioCase> {};

// Channel 1's EE1 delays the row by one repeat. The arpeggio's cycle runs on through the repeated
// row: at three ticks a row, the six ticks read base, +3, +7 twice. Linear offsets are 3 × 64 and
// 7 × 64. Amiga offsets are negative because a higher note has a smaller period.
TEST_P(Arpeggio, CyclesBaseUpThreeUpSevenAlsoThroughAPatternDelay) {
    const ArpeggioCase& c = GetParam();
    XmModule module = test_module(2, {4}, 3);
    module.linear_frequencies = c.linear;
    module.cell(0, 0, 0) = {.note = NOTE_C4, .instrument = 1, .effect = 0, .param = 0x37};
    module.cell(0, 0, 1) = {.effect = 0xE, .param = 0xE1};
    start(module);
    std::vector<int32_t> offsets;
    for (int32_t t = 0; t < 6; ++t) {
        tick();
        offsets.push_back(channel(0).period_offset);
        if (t == 1) {
            EXPECT_EQ(step(voice(0)), step_of(c.hz_up3));
        }
    }
    EXPECT_EQ(offsets, (std::vector<int32_t>{0, c.up3, c.up7, 0, c.up3, c.up7}));
}

INSTANTIATE_TEST_SUITE_P(ReplayTest, Arpeggio,
                         ::testing::Values(ArpeggioCase{true, 192, 448, 9945}, ArpeggioCase{false, -273, -570, 9949}),
                         [](const ::testing::TestParamInfo<ArpeggioCase>& info) {
                             return std::string(info.param.linear ? "linear" : "amiga");
                         });

// Param 0x8F is speed 8 and depth 15. The row tick applies no offset and does not advance the
// phase, so two zeros come first. After the sixth tick the phase has wrapped from 24 past 32 to
// -32, then stepped to -24.
TEST_F(ReplayTest, VibratoAdvancesOnLaterTicksOnly) {
    XmModule module = test_module(1, {4});
    module.cell(0, 0, 0) = {.note = NOTE_C4, .instrument = 1, .effect = 4, .param = 0x8F};
    start(module);
    std::vector<int32_t> offsets;
    for (int32_t t = 0; t < 6; ++t) {
        tick();
        offsets.push_back(channel(0).period_offset);
    }
    // Sine at phases 0, 0, 8, 16, 24, -32.
    EXPECT_EQ(offsets, (std::vector<int32_t>{0, 0, -84, -116, -84, 0}));
    EXPECT_EQ(channel(0).vibrato_phase, -24);
}

// 2 × 256 puts the first note at frame 512. After six more ticks, the second row's offset of 1024
// stops the voice and leaves start_offset 0.
TEST_F(ReplayTest, SampleOffset) {
    XmModule module = test_module(1, {4});
    module.cell(0, 0, 0) = {.note = NOTE_C4, .instrument = 1, .effect = 9, .param = 2};
    // 4 × 256 = 1024 frames lies past the 1000-frame sample: the voice stops.
    module.cell(0, 1, 0) = {.note = NOTE_C4, .instrument = 1, .effect = 9, .param = 4};
    start(module);
    tick();
    EXPECT_EQ(voice(0).position_int, 512u);
    tick(6);
    EXPECT_EQ(voice(0).sample, nullptr);
    EXPECT_EQ(voice(0).start_offset, 0u);
}

// At three ticks a row, T21 gives three ticks on and two off. Param 0 on the next rows keeps the
// memory, so the cycle runs across row boundaries instead of restarting.
TEST_F(ReplayTest, TremorT21SoundsThreeTicksAndIsSilentTwoAcrossRows) {
    XmModule module = test_module(1, {4}, 3);
    module.cell(0, 0, 0) = {.note = NOTE_C4, .instrument = 1, .effect = 0x1D, .param = 0x21};
    module.cell(0, 1, 0) = {.effect = 0x1D, .param = 0};
    module.cell(0, 2, 0) = {.effect = 0x1D, .param = 0};
    start(module);
    std::vector<int32_t> volumes;
    for (int32_t t = 0; t < 9; ++t) {
        tick();
        volumes.push_back(voice(0).volume);
    }
    EXPECT_EQ(volumes, (std::vector<int32_t>{127, 127, 127, 0, 0, 127, 127, 127, 0}));
}

// G at 32 halves the voice's volume to 63. Global-volume slide 0x10 adds 1 on each of row 1's
// three later ticks: 32 to 35. The voice keeps 63 until the next row tick sends the new volume,
// 69.
TEST_F(ReplayTest, GlobalVolumeSlideRaisesWithoutAVolumeUpdate) {
    XmModule module = test_module(1, {4}, 4);
    module.cell(0, 0, 0) = {.note = NOTE_C4, .instrument = 1, .effect = 0x10, .param = 32};
    module.cell(0, 1, 0) = {.effect = 0x11, .param = 0x10};
    start(module);
    tick(5);
    EXPECT_EQ(song->global_volume, 32);
    EXPECT_EQ(voice(0).volume, 63);
    tick(3);
    EXPECT_EQ(song->global_volume, 35);
    EXPECT_EQ(voice(0).volume, 63) << "the slide itself sends no volume";
    tick();
    EXPECT_EQ(voice(0).volume, 69) << "the next row tick sends it";
}

// C80 is stored unclamped and reaches the voice as 159. Row 1's A10 leaves 80 on its row tick, and
// the first later tick clamps the volume to 64.
TEST_F(ReplayTest, SetVolumeAboveSixtyFourThenASlideClamps) {
    XmModule module = test_module(1, {4}, 3);
    module.cell(0, 0, 0) = {.note = NOTE_C4, .instrument = 1, .effect = 0xC, .param = 80};
    module.cell(0, 1, 0) = {.effect = 0xA, .param = 0x10};
    start(module);
    tick();
    EXPECT_EQ(channel(0).volume, 80);
    EXPECT_EQ(voice(0).volume, 159);
    tick(3);
    EXPECT_EQ(channel(0).volume, 80);
    tick();
    EXPECT_EQ(channel(0).volume, 64);
}

// Each later tick moves the period by 255 × 4 = 1020. On channel 0, note 96's period is held at 56
// by the upward slide. On channel 1, three later ticks add 3 × 1020 with no ceiling.
TEST_F(ReplayTest, PortamentoUpStopsAt56DownHasNoCeiling) {
    XmModule module = test_module(2, {4}, 4);
    module.cell(0, 0, 0) = {.note = 96, .instrument = 1, .effect = 1, .param = 0xFF};
    module.cell(0, 0, 1) = {.note = NOTE_C4, .instrument = 1, .effect = 2, .param = 0xFF};
    start(module);
    tick(4);
    EXPECT_EQ(channel(0).period, 56);
    EXPECT_EQ(channel(1).period, 4608 + 3 * 4 * 255);
}

TEST_F(ReplayTest, KeyOffWithoutVolumeEnvelopeSilencesAtOnce) {
    // The key-off note and effect 0x14 with param 0x30 must both release the voice the same way.
    for (XmCell release : {XmCell{.note = NOTE_KEY_OFF}, XmCell{.effect = 0x14, .param = 0x30}}) {
        XmModule module = test_module(1, {4}, 2);
        module.cell(0, 0, 0) = {.note = NOTE_C4, .instrument = 1};
        module.cell(0, 1, 0) = release;
        start(module);
        // At two ticks a row, tick(2) finishes row 0, so the next tick is row 1's release.
        tick(2);
        EXPECT_EQ(voice(0).volume, 127);
        tick();
        EXPECT_EQ(channel(0).key_off, 1);
        EXPECT_EQ(voice(0).volume, 0);
    }
}

}  // namespace

namespace {

// No volume column, so the sample's volume of 64 applies.
constexpr XmCell NOTE = {.note = NOTE_C4, .instrument = 1};
// Volume column 0x10 + 32 starts the note at volume 32.
constexpr XmCell QUIET_NOTE = {.note = NOTE_C4, .instrument = 1, .volume = 0x10 + 32};

// Readers matching TwoRowCase::read, each picking one value out of the song or the channel.
int32_t volume_of(const Song*, const MusicChannel& channel) { return channel.volume; }
int32_t panning_of(const Song*, const MusicChannel& channel) { return channel.panning; }
int32_t period_of(const Song*, const MusicChannel& channel) { return channel.period; }
int32_t global_volume_of(const Song* song, const MusicChannel&) { return song->global_volume; }

// Two rows of four ticks: row 0, then row 1, then the value read.
struct TwoRowCase {
    const char* name;
    XmCell row0;
    XmCell row1;
    // Called after all eight ticks, with the song and channel 0.
    int32_t (*read)(const Song* song, const MusicChannel& channel);
    // Examples: a1 slide 0x20 adds 2 on each of the three later ticks of both rows, taking 32
    // through 38 to 44. Portamento up 2 moves 8 a tick over six later ticks: 48. E14 moves 4 × 4 =
    // 16. X13 moves only 3. EA5 takes 32 to 37, and E83 sets panning 3 × 16 = 48.
    int32_t expected;
};

void PrintTo(const TwoRowCase& c, std::ostream* out) { *out << c.name; }

class TwoRows : public ReplayTest, public ::testing::WithParamInterface<TwoRowCase> {};

// tick(8) plays both rows fully before the value is read.
TEST_P(TwoRows, GiveTheValue) {
    const TwoRowCase& c = GetParam();
    XmModule module = test_module(1, {4}, 4);
    module.cell(0, 0, 0) = c.row0;
    module.cell(0, 1, 0) = c.row1;
    start(module);
    tick(8);
    EXPECT_EQ(c.read(song, channel(0)), c.expected);
}

// Volume-column slides act on all four ticks of row 1: 0x62 takes 64 down by 4 × 2 = 56, and 0x73
// takes 32 up by 4 × 3 = 44. 0xD3 moves panning 128 left by 12 to 116, and 0xE5 moves it right by
// 20 to 148. Fine volume 0x82 acts once: 62. Effect panning slide 0x40 adds 4 on three later
// ticks: 140. Global volume 80 is stored as 64. Finetune E57 changes only the following note's
// period, by -3.
INSTANTIATE_TEST_SUITE_P(
    ReplayTest, TwoRows,
    ::testing::Values(
        // The volume column's slides run on every tick of the row, the first included.
        TwoRowCase{"volume_column_slide_down", NOTE, {.volume = 0x62}, volume_of, 56},
        TwoRowCase{"volume_column_slide_up", QUIET_NOTE, {.volume = 0x73}, volume_of, 44},
        TwoRowCase{"volume_column_fine_down_once", NOTE, {.volume = 0x82}, volume_of, 62},
        TwoRowCase{"volume_column_panning_left", NOTE, {.volume = 0xD3}, panning_of, 116},
        TwoRowCase{"volume_column_panning_right", NOTE, {.volume = 0xE5}, panning_of, 148},
        // Effect slides run on the later ticks only.
        TwoRowCase{"volume_slide_memory",
                   {.note = NOTE_C4, .instrument = 1, .volume = 0x10 + 32, .effect = 0xA, .param = 0x20},
                   {.effect = 0xA},
                   volume_of,
                   44},
        TwoRowCase{"panning_slide_right", NOTE, {.effect = 0x19, .param = 0x40}, panning_of, 140},
        TwoRowCase{"panning_slide_left", NOTE, {.effect = 0x19, .param = 0x03}, panning_of, 119},
        TwoRowCase{"portamento_up_memory",
                   {.note = NOTE_C4, .instrument = 1, .effect = 1, .param = 2},
                   {.effect = 1},
                   period_of,
                   4608 - 48},
        TwoRowCase{"set_panning", NOTE, {.effect = 8, .param = 0x40}, panning_of, 64},
        TwoRowCase{"set_panning_coarse", NOTE, {.effect = 0xE, .param = 0x83}, panning_of, 48},
        TwoRowCase{"fine_portamento_up", NOTE, {.effect = 0xE, .param = 0x14}, period_of, 4592},
        TwoRowCase{"fine_portamento_down", NOTE, {.effect = 0xE, .param = 0x24}, period_of, 4624},
        TwoRowCase{"extra_fine_portamento_up", NOTE, {.effect = 0x21, .param = 0x13}, period_of, 4605},
        TwoRowCase{"extra_fine_portamento_down", NOTE, {.effect = 0x21, .param = 0x23}, period_of, 4611},
        TwoRowCase{"fine_volume_slide_down", NOTE, {.effect = 0xE, .param = 0xB4}, volume_of, 60},
        TwoRowCase{"fine_volume_slide_up", QUIET_NOTE, {.effect = 0xE, .param = 0xA5}, volume_of, 37},
        TwoRowCase{"global_volume_at_most_64", NOTE, {.effect = 0x10, .param = 80}, global_volume_of, 64},
        TwoRowCase{"global_volume", NOTE, {.effect = 0x10, .param = 10}, global_volume_of, 10},
        // The finetune is written into the Sample and applies to the next note.
        TwoRowCase{"set_finetune",
                   {.note = NOTE_C4, .instrument = 1, .effect = 0xE, .param = 0x57},
                   NOTE,
                   period_of,
                   4608 - 3},
        // Tremolo is not played.
        TwoRowCase{"tremolo_ignored", NOTE, {.effect = 7, .param = 0x8F}, volume_of, 64}),
    [](const ::testing::TestParamInfo<TwoRowCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A row of four ticks whose slide starts from a value that a song could only reach after hours
// of unbroken sliding in one direction; the voice takes the channel's values on every tick.
struct FarSlideCase {
    const char* name;
    XmCell slide;
    // Pointer to the channel member that is seeded and then checked.
    int32_t MusicChannel::*field;
    int32_t start;
    int32_t expected;
};

void PrintTo(const FarSlideCase& c, std::ostream* out) { *out << c.name; }

class FarSlide : public ReplayTest, public ::testing::WithParamInterface<FarSlideCase> {};

// Row 0 plays for four ticks first. The far value is then written into the channel, so row 1's
// slide starts from it. Each slide must stop at the end of int32 instead of wrapping.
TEST_P(FarSlide, StopsAtTheEndOfInt32) {
    const FarSlideCase& c = GetParam();
    XmModule module = test_module(1, {4}, 4);
    module.cell(0, 0, 0) = NOTE;
    module.cell(0, 1, 0) = c.slide;
    start(module);
    tick(4);
    // Written after row 0, so the note's row tick does not overwrite the start value.
    channel(0).*c.field = c.start;
    tick(4);
    EXPECT_EQ(channel(0).*c.field, c.expected);
}

constexpr int32_t HIGHEST = INT32_MAX;
constexpr int32_t LOWEST = INT32_MIN;

// Period slides saturate at INT32_MAX or INT32_MIN, except portamento up, which still stops at 56
// even from near INT32_MIN. Volume-column panning saturates at the int32 ends, while effect 0x19's
// panning slide clamps to 0..255 even when it starts at an extreme.
INSTANTIATE_TEST_SUITE_P(
    ReplayTest, FarSlide,
    ::testing::Values(
        FarSlideCase{"portamento_down", {.effect = 2, .param = 0xFF}, &MusicChannel::period, HIGHEST - 1000, HIGHEST},
        FarSlideCase{
            "fine_portamento_down", {.effect = 0xE, .param = 0x2F}, &MusicChannel::period, HIGHEST - 10, HIGHEST},
        FarSlideCase{
            "extra_fine_portamento_down", {.effect = 0x21, .param = 0x2F}, &MusicChannel::period, HIGHEST - 5, HIGHEST},
        FarSlideCase{"fine_portamento_up", {.effect = 0xE, .param = 0x1F}, &MusicChannel::period, LOWEST + 10, LOWEST},
        FarSlideCase{
            "extra_fine_portamento_up", {.effect = 0x21, .param = 0x1F}, &MusicChannel::period, LOWEST + 5, LOWEST},
        FarSlideCase{
            "portamento_up_still_stops_at_56", {.effect = 1, .param = 0xFF}, &MusicChannel::period, LOWEST + 10, 56},
        // Its offsets take the period below int32 (under the undefined-behaviour sanitizer).
        FarSlideCase{
            "vibrato_below_the_lowest_period", {.effect = 4, .param = 0x8F}, &MusicChannel::period, LOWEST, LOWEST},
        FarSlideCase{"volume_column_panning_right", {.volume = 0xEF}, &MusicChannel::panning, HIGHEST - 10, HIGHEST},
        FarSlideCase{"volume_column_panning_left", {.volume = 0xDF}, &MusicChannel::panning, LOWEST + 10, LOWEST},
        FarSlideCase{"panning_slide_right_from_the_highest",
                     {.effect = 0x19, .param = 0x10},
                     &MusicChannel::panning,
                     HIGHEST,
                     255},
        FarSlideCase{
            "panning_slide_left_from_the_lowest", {.effect = 0x19, .param = 0x01}, &MusicChannel::panning, LOWEST, 0}),
    [](const ::testing::TestParamInfo<FarSlideCase>& info) { return std::string(info.param.name); });

}  // namespace
