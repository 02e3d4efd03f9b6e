/*
 * Builds the small modules the replay tests play and implements the ReplayTest fixture around
 * them. SetUp opens a player at TEST_RATE, start loads a module and hands it to that player, and
 * tick and rows_played then call song_tick directly on the loaded Song. The channel, voice and
 * step helpers read state in between ticks. Song is null until start has run, so every helper
 * except step_of and step needs start first; TearDown releases the loaded song before the player.
 */
#include "tests/replay/replay_fixture.h"

XmModule test_module(uint16_t channels, std::vector<uint16_t> pattern_rows, uint16_t speed) {
    XmModule module;
    module.channels = channels;
    module.speed = speed;
    // Cleared so that the order table holds exactly one entry per pattern built below, in the same
    // sequence.
    module.orders.clear();
    for (uint16_t rows : pattern_rows) {
        // The order entry is the index the pattern is about to get, so order i plays pattern i.
        module.orders.push_back(static_cast<uint8_t>(module.patterns.size()));
        XmPattern& pattern = module.patterns.emplace_back();
        pattern.rows = rows;
    }
    XmInstrument& instrument = module.instruments.emplace_back();
    XmSample sample;
    sample.loop = XmLoop::forward;
    sample.loop_length = SAMPLE_FRAMES;
    sample.pcm.resize(SAMPLE_FRAMES);
    // A sawtooth from -100 to 99 repeating every 200 frames; the loop covers the whole sample, so
    // a started voice never runs out.
    for (uint32_t i = 0; i < SAMPLE_FRAMES; ++i) sample.pcm[i] = static_cast<int16_t>(i % 200 - 100);
    instrument.samples.push_back(sample);
    return module;
}

void ReplayTest::SetUp() {
    const reel_player_options options = reel_player_default_options(TEST_RATE);
    player.reset(reel_player_open(&options, nullptr));
    ASSERT_NE(player, nullptr);
}

void ReplayTest::TearDown() {
    // The song is released first, then the player it was given to.
    loaded.reset();
    player.reset();
}

void ReplayTest::start(const XmModule& module) {
    loaded = load_module(module);
    ASSERT_NE(loaded, nullptr);
    // Points into `loaded`, so it stays valid only until the next start or TearDown.
    song = &records_of(loaded);
    ASSERT_EQ(reel_player_play(player.get(), loaded.get()), REEL_OK);
}

void ReplayTest::tick(int32_t count) {
    for (int32_t i = 0; i < count; ++i) song_tick(song);
}

std::vector<Position> ReplayTest::rows_played(int32_t count) {
    std::vector<Position> rows;
    while (static_cast<int32_t>(rows.size()) < count) {
        // Read before song_tick, which advances the tick; after a row tick, order and row name the
        // row that was just read.
        const bool row_tick = song->tick == 0;
        song_tick(song);
        if (row_tick) rows.emplace_back(song->order, song->row);
    }
    return rows;
}

// No bounds check: `index` must be below the module's channel count.
MusicChannel& ReplayTest::channel(int32_t index) const { return song->channels[index]; }

Voice& ReplayTest::voice(int32_t index) const { return *song->channels[index].voice; }

// Builds the expected step on a scratch Voice, so tests can compare it with a channel's Voice
// without knowing the step arithmetic.
std::pair<int32_t, uint32_t> ReplayTest::step_of(int32_t hz) {
    Voice reference{};
    voice_set_frequency(&reference, hz, TEST_RATE);
    return step(reference);
}

std::pair<int32_t, uint32_t> ReplayTest::step(const Voice& voice) { return {voice.step_int, voice.step_frac}; }
