// Notes and effects tick by tick, as the channel and its Voice see them.
#include "tests/replay/replay_fixture.h"

#include "sound/voice.h"

namespace {

constexpr uint32_t UNTOUCHED = 500;  // a play position that only a voice start resets

TEST_F(ReplayTest, NoteWithoutAnInstrumentOnAFreshChannelStaysSilent) {
    XmModule module = test_module(1, {4});
    module.cell(0, 0, 0) = {.note = NOTE_C4};
    start(module);
    tick();
    EXPECT_EQ(channel(0).instrument_index, 0);
    EXPECT_EQ(voice(0).sample, song->instruments[0].samples[0]);
    EXPECT_EQ(voice(0).volume, 0);
}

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

TEST_F(ReplayTest, AmigaNoteStartsAt8362Hz) {
    XmModule module = test_module(1, {4});
    module.linear_frequencies = false;
    module.cell(0, 0, 0) = {.note = NOTE_C4, .instrument = 1};
    start(module);
    tick();
    EXPECT_EQ(channel(0).period, 1712);
    EXPECT_EQ(step(voice(0)), step_of(8362));
}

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

TEST_F(ReplayTest, NoteDelayAsLongAsTheRowNeverPlays) {
    XmModule module = test_module(1, {4});
    module.cell(0, 0, 0) = {.note = NOTE_C4, .instrument = 1, .effect = 0xE, .param = 0xD6};
    start(module);
    tick(12);
    EXPECT_EQ(voice(0).sample, nullptr);
}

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

struct RetriggerCase {
    uint8_t volume_byte;
    uint8_t param;
    std::vector<int32_t> volumes;  // on ticks 1, 2, ...
};

TEST_F(ReplayTest, MultiRetriggerChangesTheVolume) {
    const RetriggerCase cases[] = {
        {0, 0x61, {42, 28, 18}},       // two thirds, toward zero
        {0x10 + 40, 0xF1, {64, 64}},   // doubled, clamped to 64
        {0x10 + 40, 0x72, {40, 20}},   // halved on every second tick
        {0x10 + 10, 0x51, {0, 0}},     // minus 16, clamped to 0
        {0x10 + 40, 0x01, {40, 40}},   // retrigger only
    };
    for (const RetriggerCase& c : cases) {
        XmModule module = test_module(1, {4}, 4);
        module.cell(0, 0, 0) = {.note = NOTE_C4, .instrument = 1, .volume = c.volume_byte, .effect = 0x1B, .param = c.param};
        start(module);
        tick();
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

TEST_P(TonePortamento, SlidesToTheNewNoteWithoutRetrigger) {
    const bool with_instrument = GetParam();
    XmModule module = test_module(1, {4});
    module.cell(0, 0, 0) = {.note = NOTE_C4, .instrument = 1, .volume = 0x10 + 32};
    module.cell(0, 1, 0) = {.note = NOTE_D4, .instrument = static_cast<uint8_t>(with_instrument ? 1 : 0),
                            .effect = 3, .param = 0x08};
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

INSTANTIATE_TEST_SUITE_P(ReplayTest, TonePortamento, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "with_instrument" : "without_instrument");
                         });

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

struct ArpeggioCase {
    bool linear;
    int32_t up3;
    int32_t up7;
    int32_t hz_up3;
};

void PrintTo(const ArpeggioCase& c, std::ostream* out) {
    *out << (c.linear ? "linear" : "amiga");
}

class Arpeggio : public ReplayTest, public ::testing::WithParamInterface<ArpeggioCase> {};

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
    for (XmCell release : {XmCell{.note = NOTE_KEY_OFF}, XmCell{.effect = 0x14, .param = 0x30}}) {
        XmModule module = test_module(1, {4}, 2);
        module.cell(0, 0, 0) = {.note = NOTE_C4, .instrument = 1};
        module.cell(0, 1, 0) = release;
        start(module);
        tick(2);
        EXPECT_EQ(voice(0).volume, 127);
        tick();
        EXPECT_EQ(channel(0).key_off, 1);
        EXPECT_EQ(voice(0).volume, 0);
    }
}

}  // namespace
