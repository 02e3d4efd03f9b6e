// Players as objects: Songs side by side in one player, one player per Song at a time, players on
// several threads, control calls from another thread than the one that renders, and the errors a
// player gives as values.
#include <gtest/gtest.h>

#include <reel/reel.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/sound/player_fixture.h"
#include "tests/support/memory_stream.h"

namespace {

constexpr int32_t RATE = 44100;
constexpr int32_t BLOCK = 884;          // reel_block_frames(44100)
constexpr int32_t FRAMES = 60 * BLOCK;  // whole blocks, about 1.2 s

long loud_values(const std::vector<int16_t>& frames) {
    return long(std::count_if(frames.begin(), frames.end(), [](int16_t value) { return value != 0; }));
}

TEST(SongsSideBySide, TwoSongsSoundAsTheSumOfEachAlone) {
    const std::vector<uint8_t> first = write_xm(busy_module(4, 125, 1));
    const std::vector<uint8_t> second = write_xm(busy_module(6, 97, 2));
    const std::vector<int16_t> first_alone = render_alone(first, FRAMES);
    const std::vector<int16_t> second_alone = render_alone(second, FRAMES);
    ASSERT_GT(loud_values(first_alone), FRAMES / 2);
    ASSERT_GT(loud_values(second_alone), FRAMES / 2);

    SongPtr first_song = load_song_from_memory(first);
    SongPtr second_song = load_song_from_memory(second);
    PlayerPtr player = open_pull_player(RATE);
    ASSERT_EQ(reel_player_play(player.get(), first_song.get()), REEL_OK);
    ASSERT_EQ(reel_player_play(player.get(), second_song.get()), REEL_OK);
    const std::vector<int16_t> together = render(player.get(), FRAMES);

    // Each Song's frames are rounded once alone and once in the sum: one step apart at most.
    size_t within_full_scale = 0;
    for (size_t i = 0; i < together.size(); ++i) {
        const int32_t sum = int32_t(first_alone[i]) + second_alone[i];
        if (sum >= INT16_MIN && sum <= INT16_MAX) {
            ASSERT_NEAR(together[i], sum, 1) << "value " << i;
            ++within_full_scale;
        } else {
            ASSERT_EQ(together[i], sum > 0 ? INT16_MAX : INT16_MIN) << "value " << i;
        }
    }
    EXPECT_GT(within_full_scale, together.size() * 9 / 10);
}

// The classic engine mixed its shared voices once for every started Song, so a second Song, even
// one without a note, played every voice twice as loud and twice as fast. Each voice is mixed once
// per block now, in either kind of player. Without shared voices a Song's ticks touch no other
// Song's voices, whatever its tempo. With them, channel i of every Song drives voice i and every
// Song's ticks cut every voice, so there the Song without notes has only the channels that the
// music leaves idle, and the music's tempo.
TEST(SongsSideBySide, SongWithoutNotesBesideAnotherChangesNothing) {
    XmModule upper_notes = held_notes_module(4, 3);
    for (int row = 0; row < 64; ++row) upper_notes.cell(0, row, 0) = upper_notes.cell(0, row, 1) = {};
    const struct {
        const char* what;
        uint32_t flags;
        XmModule music;
        XmModule silent;
        bool silent_first;
    } cases[] = {
        {"own voices, started second", 0, busy_module(4, 125, 3), silent_module(4, 125), false},
        {"own voices, started first", 0, busy_module(4, 125, 3), silent_module(4, 125), true},
        {"own voices, another tempo", 0, busy_module(4, 125, 3), silent_module(6, 71), true},
        {"shared voices, started second", REEL_PLAYER_SHARED_VOICES, upper_notes, silent_module(2, 103), false},
        {"shared voices, started first", REEL_PLAYER_SHARED_VOICES, upper_notes, silent_module(2, 103), true},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> music = write_xm(c.music);
        const std::vector<int16_t> alone = render_alone(music, FRAMES, RATE, c.flags);
        ASSERT_GT(loud_values(alone), FRAMES / 2) << c.what;

        SongPtr music_song = load_song_from_memory(music);
        SongPtr silent_song = load_module(c.silent);
        PlayerPtr player = open_pull_player(RATE, c.flags);
        reel_song* order[] = {music_song.get(), silent_song.get()};
        if (c.silent_first) std::swap(order[0], order[1]);
        for (reel_song* song : order) ASSERT_EQ(reel_player_play(player.get(), song), REEL_OK) << c.what;

        EXPECT_TRUE(render(player.get(), FRAMES) == alone) << c.what;
    }
}

// A jingle over the music: each Song on voices of its own, so stopping, holding or freeing either
// leaves the other's notes sounding exactly as they would alone. (With shared voices, stopping a
// Song silences the voices its channels drive, which the other Song's channels drive too.)
TEST(SongsSideBySide, TakingOneSongOutDoesNotCutTheOthersNotes) {
    enum class Out { stop, pause, free };
    const std::vector<uint8_t> music = write_xm(held_notes_module(4, 0));
    const std::vector<uint8_t> jingle = write_xm(held_notes_module(2, 9));
    for (const Out out : {Out::stop, Out::pause, Out::free}) {
        for (const bool jingle_out : {true, false}) {
            SCOPED_TRACE(testing::Message() << (out == Out::stop    ? "stopped"
                                                : out == Out::pause ? "held"
                                                                    : "freed")
                                            << (jingle_out ? ": the jingle" : ": the music"));
            const std::vector<uint8_t>& kept = jingle_out ? music : jingle;
            const std::vector<int16_t> kept_alone = render_alone(kept, 2 * FRAMES);

            SongPtr music_song = load_song_from_memory(music);
            SongPtr jingle_song = load_song_from_memory(jingle);
            PlayerPtr player = open_pull_player(RATE);
            ASSERT_EQ(reel_player_play(player.get(), music_song.get()), REEL_OK);
            ASSERT_EQ(reel_player_play(player.get(), jingle_song.get()), REEL_OK);
            render(player.get(), FRAMES);
            ASSERT_EQ(reel_player_voices_playing(player.get()), 6);

            SongPtr& taken = jingle_out ? jingle_song : music_song;
            if (out == Out::stop) {
                ASSERT_EQ(reel_song_stop(taken.get()), REEL_OK);
                EXPECT_EQ(reel_song_player(taken.get()), nullptr);
            } else if (out == Out::pause) {
                ASSERT_EQ(reel_song_pause(taken.get(), true), REEL_OK);
                EXPECT_EQ(reel_song_player(taken.get()), player.get());
            } else {
                taken.reset();
            }
            // A held Song keeps its voices, unheard.
            EXPECT_EQ(reel_player_voices_playing(player.get()), out == Out::pause ? 6 : jingle_out ? 4 : 2);

            const std::vector<int16_t> after = render(player.get(), FRAMES);
            EXPECT_TRUE(std::equal(after.begin(), after.end(), kept_alone.begin() + 2 * FRAMES));
        }
    }
}

TEST(SongsSideBySide, ASongPlaysInOnePlayerAtATime) {
    const std::vector<uint8_t> module = write_xm(busy_module(4, 140, 4));
    SongPtr song = load_song_from_memory(module);
    PlayerPtr first = open_pull_player(RATE);
    PlayerPtr second = open_pull_player(RATE);
    ASSERT_EQ(reel_player_play(first.get(), song.get()), REEL_OK);
    render(first.get(), FRAMES);

    EXPECT_EQ(reel_player_play(second.get(), song.get()), REEL_ERROR_OTHER_PLAYER);
    EXPECT_EQ(reel_song_player(song.get()), first.get());
    EXPECT_EQ(render(second.get(), FRAMES), std::vector<int16_t>(2 * FRAMES, 0));
    EXPECT_GT(reel_player_voices_playing(first.get()), 0) << "the refusal left the Song playing where it was";

    ASSERT_EQ(reel_song_stop(song.get()), REEL_OK);
    ASSERT_EQ(reel_player_play(second.get(), song.get()), REEL_OK);
    EXPECT_EQ(reel_song_player(song.get()), second.get());
    EXPECT_EQ(reel_player_voices_playing(first.get()), 0);
    EXPECT_EQ(render(first.get(), BLOCK), std::vector<int16_t>(2 * BLOCK, 0));
    // Started afresh in the second player, as if it had never played.
    EXPECT_TRUE(render(second.get(), FRAMES) == render_alone(module, FRAMES));
    EXPECT_EQ(reel_player_play(second.get(), song.get()), REEL_OK) << "starting over where it plays";
}

// Each thread loads its own module and renders it in a player of its own while the others do the
// same; the frames must be those of a render alone. Under ThreadSanitizer this shows any state
// that players or loads still share.
TEST(PlayersOnThreads, EachRendersAsWhenAlone) {
    constexpr int THREADS = 4;
    constexpr int ROUNDS = 2;
    constexpr int32_t CALL_FRAMES = 1000;  // not a whole block
    std::vector<std::vector<uint8_t>> modules;
    std::vector<std::vector<int16_t>> expected;
    for (int i = 0; i < THREADS; ++i) {
        modules.push_back(write_xm(busy_module(uint16_t(3 + 2 * i), uint16_t(90 + 25 * i), uint8_t(5 + i))));
        const uint32_t flags = i % 2 ? REEL_PLAYER_SHARED_VOICES : 0;
        expected.push_back(render_alone(modules[i], FRAMES, RATE, flags));
    }
    for (int round = 0; round < ROUNDS; ++round) {
        std::vector<std::vector<int16_t>> outputs(THREADS);
        std::vector<std::thread> threads;
        for (int i = 0; i < THREADS; ++i) {
            threads.emplace_back([&, i] {
                reel_song* song = reel_song_load_from_memory(modules[i].data(), modules[i].size(), nullptr);
                reel_player_options options = reel_player_default_options(RATE);
                options.flags = i % 2 ? REEL_PLAYER_SHARED_VOICES : 0;
                reel_player* player = reel_player_open(&options, nullptr);
                if (song && player && reel_player_play(player, song) == REEL_OK) {
                    outputs[i].resize(2 * size_t(FRAMES));
                    for (int32_t done = 0; done < FRAMES; done += CALL_FRAMES) {
                        const int32_t count = std::min(CALL_FRAMES, FRAMES - done);
                        if (reel_player_render(player, outputs[i].data() + 2 * done, count) != count) break;
                    }
                }
                reel_player_close(player);
                reel_song_free(song);
            });
        }
        for (std::thread& thread : threads) thread.join();
        for (int i = 0; i < THREADS; ++i)
            EXPECT_TRUE(outputs[i] == expected[i]) << "round " << round << ", thread " << i;
    }
}

// A sample source that holds the load inside its first call until the test lets it go.
struct HeldSampleSource {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;

    static void read(void* user, void* buffer, int32_t byte_count, int32_t, int32_t, int32_t) {
        auto* source = static_cast<HeldSampleSource*>(user);
        std::memset(buffer, 0, size_t(byte_count));
        std::unique_lock lock(source->mutex);
        source->entered = true;
        source->changed.notify_all();
        source->changed.wait(lock, [source] { return source->released; });
    }
    void release() {
        const std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

// One thread renders its player and then loads another module for it, which a stream callback
// holds up; a player on another thread must render on meanwhile, and so must the first player.
TEST(PlayersOnThreads, ALoadHeldInAStreamCallbackHoldsUpNoPlayer) {
    const std::vector<uint8_t> other_module = write_xm(busy_module(4, 111, 6));
    const std::vector<int16_t> other_expected = render_alone(other_module, FRAMES);
    SongPtr own_song = load_module(busy_module(3, 150, 7));
    SongPtr other_song = load_song_from_memory(other_module);
    PlayerPtr own = open_pull_player(RATE);
    PlayerPtr other = open_pull_player(RATE);
    ASSERT_EQ(reel_player_play(own.get(), own_song.get()), REEL_OK);
    ASSERT_EQ(reel_player_play(other.get(), other_song.get()), REEL_OK);

    // The memory stream's bytes are not touched again until the loading thread is joined.
    use_memory_stream(write_xm(busy_module(2, 125, 8)));
    HeldSampleSource source;
    SongPtr loaded;
    std::thread loading([&] {
        render(own.get(), BLOCK);
        const reel_stream stream = memory_stream(HeldSampleSource::read, &source);
        loaded.reset(reel_song_load(&stream, "held.xm", nullptr));
    });
    {
        std::unique_lock lock(source.mutex);
        source.changed.wait(lock, [&] { return source.entered; });
    }

    std::promise<std::vector<int16_t>> rendered;
    std::future<std::vector<int16_t>> other_frames = rendered.get_future();
    std::thread rendering([&] { rendered.set_value(render(other.get(), FRAMES)); });
    // Bounded only so that a fault fails the test instead of hanging it.
    const bool finished = other_frames.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    const int32_t own_rendered =
        finished ? reel_player_render(own.get(), std::vector<int16_t>(2 * BLOCK).data(), BLOCK) : 0;
    source.release();
    rendering.join();
    loading.join();

    EXPECT_TRUE(finished) << "the other player waited for the load";
    EXPECT_TRUE(other_frames.get() == other_expected);
    EXPECT_EQ(own_rendered, BLOCK) << "the loading thread's player waited for its load";
    ASSERT_TRUE(loaded);
    EXPECT_EQ(reel_player_play(own.get(), loaded.get()), REEL_OK);
}

// One thread renders while another pauses, moves, retimes and asks where the Song plays: every
// call is taken whole, in some order, and each runs a fixed number of times.
TEST(PlayersOnThreads, ControlCallsFromAnotherThreadWhileItRenders) {
    SongPtr song = load_module(busy_module(6, 125, 9));
    ASSERT_TRUE(song);
    const int32_t orders = reel_song_order_count(song.get());
    PlayerPtr player = open_pull_player(RATE);
    ASSERT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);
    constexpr int PULLS = 300;
    constexpr int CHANGES = 1500;
    std::atomic<int> bad_positions{0};
    std::atomic<int> bad_renders{0};
    std::thread rendering([&] {
        std::vector<int16_t> frames(2 * 700);
        for (int pull = 0; pull < PULLS; ++pull) {
            bad_renders += reel_player_render(player.get(), frames.data(), 700) != 700;
            reel_position position{};
            reel_song_get_position(song.get(), &position);
            bad_positions += position.order < 0 || position.order >= orders || position.bpm < REEL_MIN_BPM ||
                             position.bpm > REEL_MAX_BPM || position.row < 0 || position.row >= 16;
        }
    });
    int refused = 0;
    for (int change = 0; change < CHANGES; ++change) {
        refused += reel_song_pause(song.get(), change % 3 == 0) != REEL_OK;
        refused += reel_song_set_position(song.get(), change % orders, 0) != REEL_OK;
        refused += reel_song_set_bpm(song.get(), 32 + change % 200) != REEL_OK;
        reel_position position{};
        refused += reel_song_get_position(song.get(), &position) != REEL_OK;
        refused += reel_player_rate(player.get()) != RATE;
    }
    // Held, the Song ticks no more, so no tempo command of its own replaces the last one set.
    refused += reel_song_pause(song.get(), true) != REEL_OK;
    refused += reel_song_set_bpm(song.get(), 77) != REEL_OK;
    rendering.join();
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(bad_renders, 0);
    EXPECT_EQ(bad_positions, 0);
    reel_position position{};
    ASSERT_EQ(reel_song_get_position(song.get(), &position), REEL_OK);
    EXPECT_EQ(position.bpm, 77);
}

// A thread that waits for a threaded player's mixing while another reopens it, with a device or
// without: the wait must never reach a device that the reopen has closed. The device moves once,
// before the waiter starts; after that each reopen starts it from block 0 with the thread's next
// block where it was, so the thread has blocks to fill and the waiter something to wait for. (A
// device that moved on during the wait could leave the block the waiter saw due behind it.)
TEST(PlayersOnThreads, WaitingForMixingWhileAnotherThreadReopens) {
    TestDevice device;
    std::atomic<int> positions_after_close{0};
    device.on_position = [&] { positions_after_close += !device.is_open; };
    PlayerPtr player = open_threaded_player(device);
    ASSERT_TRUE(player);
    device.played += 5 * 884 * 4;
    ASSERT_EQ(reel_player_wait_for_mixing(player.get()), REEL_OK);
    constexpr int REOPENS = 200;
    std::atomic<bool> reopening{true};
    std::thread waiting([&] {
        while (reopening) reel_player_wait_for_mixing(player.get());
    });
    const reel_output_device record = device.device();
    int refused = 0;
    for (int reopen = 0; reopen < REOPENS; ++reopen) {
        reel_player_options options = reel_player_default_options(reopen % 2 ? 48000 : RATE);
        options.device = reopen % 3 == 2 ? nullptr : &record;
        refused += reel_player_reopen(player.get(), &options) != REEL_OK;
    }
    reopening = false;
    waiting.join();
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(positions_after_close, 0);
}

// ---- Errors as values ----------------------------------------------------------------------------

struct OpenCase {
    const char* what;
    reel_player_options options;
    reel_output_device device;  // used when `with_device`
    bool with_device;
    reel_error error;
};

TEST(PlayerErrors, OpenRefusesWhatItCannotTake) {
    TestDevice refusing;
    refusing.refuse_open = true;
    TestDevice working;
    const reel_player_options defaults = reel_player_default_options(RATE);
    const auto with_rate = [&](int32_t rate) {
        reel_player_options options = defaults;
        options.rate = rate;
        return options;
    };
    const auto without = [&](auto field) {
        reel_output_device device = working.device();
        device.*field = nullptr;
        return device;
    };
    reel_player_options small = defaults;
    small.size = sizeof(reel_player_options) - 1;
    reel_output_device small_device = working.device();
    small_device.size = sizeof(reel_output_device) - 1;
    const OpenCase cases[] = {
        {"the slowest rate", with_rate(REEL_MIN_RATE), {}, false, REEL_OK},
        {"the fastest rate", with_rate(REEL_MAX_RATE), {}, false, REEL_OK},
        {"a rate below the range", with_rate(REEL_MIN_RATE - 1), {}, false, REEL_ERROR_RANGE},
        {"a rate above the range", with_rate(REEL_MAX_RATE + 1), {}, false, REEL_ERROR_RANGE},
        {"rate 0", with_rate(0), {}, false, REEL_ERROR_RANGE},
        {"a negative rate", with_rate(INT32_MIN), {}, false, REEL_ERROR_RANGE},
        {"options too small", small, {}, false, REEL_ERROR_RECORD},
        {"a device", defaults, working.device(), true, REEL_OK},
        {"a device without open", defaults, without(&reel_output_device::open), true, REEL_ERROR_RECORD},
        {"a device without position", defaults, without(&reel_output_device::position), true, REEL_ERROR_RECORD},
        {"a device without close", defaults, without(&reel_output_device::close), true, REEL_ERROR_RECORD},
        {"a device record too small", defaults, small_device, true, REEL_ERROR_RECORD},
        {"a device that cannot open", defaults, refusing.device(), true, REEL_ERROR_DEVICE},
        {"a device at a rate out of range", with_rate(REEL_MAX_RATE + 1), working.device(), true, REEL_ERROR_RANGE},
    };
    for (const OpenCase& c : cases) {
        reel_player_options options = c.options;
        options.device = c.with_device ? &c.device : nullptr;
        reel_error error = reel_error(-1);
        reel_player* player = reel_player_open(&options, &error);
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(player != nullptr, c.error == REEL_OK) << c.what;
        EXPECT_EQ(reel_player_rate(player), c.error == REEL_OK ? options.rate : 0) << c.what;
        if (c.error != REEL_OK) {
            EXPECT_FALSE(working.is_open) << c.what << ": a refused player left its device open";
        }
        reel_player_close(player);
        // The error is optional.
        player = reel_player_open(&options, nullptr);
        EXPECT_EQ(player != nullptr, c.error == REEL_OK) << c.what;
        reel_player_close(player);
        EXPECT_FALSE(working.is_open) << c.what << ": closing left the device open";
    }
    reel_error error = REEL_OK;
    EXPECT_EQ(reel_player_open(nullptr, &error), nullptr);
    EXPECT_EQ(error, REEL_ERROR_NULL);
}

TEST(PlayerErrors, EveryErrorHasWords) {
    for (int error = REEL_OK; error <= REEL_ERROR_SHARING + 1; ++error) {
        const char* text = reel_error_text(reel_error(error));
        ASSERT_NE(text, nullptr) << error;
        EXPECT_GT(std::strlen(text), 0u) << error;
        for (int other = REEL_OK; other < error && error <= REEL_ERROR_SHARING; ++other) {
            EXPECT_STRNE(text, reel_error_text(reel_error(other))) << error << " and " << other;
        }
    }
    EXPECT_NE(reel_error_text(reel_error(-1)), nullptr);
    EXPECT_NE(reel_error_text(reel_error(1000)), nullptr);
}

TEST(PlayerErrors, RenderNeedsAPulledPlayer) {
    std::vector<int16_t> frames(2 * 16, 7);
    TestDevice device;
    PlayerPtr threaded = open_threaded_player(device);
    ASSERT_TRUE(threaded);
    EXPECT_EQ(reel_player_render(threaded.get(), frames.data(), 16), -REEL_ERROR_NOT_PULLED);
    PlayerPtr pulled = open_pull_player(RATE);
    EXPECT_EQ(reel_player_render(pulled.get(), nullptr, 16), -REEL_ERROR_NULL);
    EXPECT_EQ(reel_player_render(nullptr, frames.data(), 16), -REEL_ERROR_NULL);
    EXPECT_EQ(reel_player_render(pulled.get(), frames.data(), 0), 0);
    EXPECT_EQ(reel_player_render(pulled.get(), frames.data(), -5), 0);
    EXPECT_EQ(frames, std::vector<int16_t>(2 * 16, 7)) << "nothing written";
}

// A reopen at another rate keeps its Songs started where they were, their ticks at the new rate.
TEST(PlayerReopen, StartedSongsGoOnAtTheNewRate) {
    SongPtr song = load_module(busy_module(4, 125, 10));
    PlayerPtr player = open_pull_player(RATE);
    ASSERT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);
    render(player.get(), FRAMES);
    reel_position before{};
    ASSERT_EQ(reel_song_get_position(song.get(), &before), REEL_OK);
    ASSERT_GT(before.order + before.row, 0);

    const reel_player_options options = reel_player_default_options(22050);
    ASSERT_EQ(reel_player_reopen(player.get(), &options), REEL_OK);

    EXPECT_EQ(reel_player_rate(player.get()), 22050);
    EXPECT_EQ(reel_song_player(song.get()), player.get());
    reel_position after{};
    ASSERT_EQ(reel_song_get_position(song.get(), &after), REEL_OK);
    EXPECT_EQ(after.order, before.order);
    EXPECT_EQ(after.row, before.row);
    EXPECT_EQ(after.bpm, before.bpm);
    EXPECT_EQ(records_of(song).samples_per_tick, 22050 * 5 / (2 * before.bpm));
    EXPECT_EQ(reel_player_voices_playing(player.get()), 0) << "its voices silenced";
    EXPECT_GT(loud_values(render(player.get(), 22050)), 0);
    ASSERT_EQ(reel_song_get_position(song.get(), &after), REEL_OK);
    EXPECT_NE(after.order * 100 + after.row, before.order * 100 + before.row) << "it played on";
}

TEST(PlayerReopen, WithoutOptionsThePlayerHasNoOutputUntilTheNext) {
    SongPtr song = load_module(busy_module(4, 125, 11));
    SongPtr other = load_module(busy_module(2, 125, 12));
    PlayerPtr player = open_pull_player(RATE);
    ASSERT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);

    ASSERT_EQ(reel_player_reopen(player.get(), nullptr), REEL_OK);

    std::vector<int16_t> frames(2 * 16, 7);
    EXPECT_EQ(reel_player_render(player.get(), frames.data(), 16), -REEL_ERROR_NO_OUTPUT);
    EXPECT_EQ(frames, std::vector<int16_t>(2 * 16, 7)) << "nothing written";
    EXPECT_EQ(reel_player_play(player.get(), other.get()), REEL_ERROR_NO_OUTPUT);
    EXPECT_EQ(reel_song_player(other.get()), nullptr);
    EXPECT_EQ(reel_player_rate(player.get()), 0);
    EXPECT_EQ(reel_player_voices_playing(player.get()), 0);
    EXPECT_EQ(reel_song_player(song.get()), player.get()) << "the started Song stays started";

    const reel_player_options options = reel_player_default_options(RATE);
    ASSERT_EQ(reel_player_reopen(player.get(), &options), REEL_OK);
    EXPECT_GT(loud_values(render(player.get(), FRAMES)), 0);
    EXPECT_EQ(reel_player_play(player.get(), other.get()), REEL_OK);
}

// Options that a reopen refuses (among them a change of the sharing of voices) leave the player
// as it was: its output, its rate and its Songs, which play on without a break.
TEST(PlayerReopen, RefusedOptionsLeaveThePlayerAsItWas) {
    TestDevice device;
    reel_output_device incomplete = device.device();
    incomplete.close = nullptr;
    const struct {
        const char* what;
        uint32_t flags_changed;
        int32_t rate;
        uint32_t size;
        const reel_output_device* device;
        reel_error error;
    } cases[] = {
        {"the sharing changed", REEL_PLAYER_SHARED_VOICES, RATE, sizeof(reel_player_options), nullptr,
         REEL_ERROR_SHARING},
        {"a rate out of range", 0, REEL_MAX_RATE + 1, sizeof(reel_player_options), nullptr, REEL_ERROR_RANGE},
        {"options too small", 0, RATE, sizeof(reel_player_options) - 1, nullptr, REEL_ERROR_RECORD},
        {"an incomplete device", 0, RATE, sizeof(reel_player_options), &incomplete, REEL_ERROR_RECORD},
    };
    const std::vector<uint8_t> module = write_xm(busy_module(4, 125, 14));
    for (const uint32_t flags : {0u, uint32_t(REEL_PLAYER_SHARED_VOICES)}) {
        const std::vector<int16_t> alone = render_alone(module, 2 * FRAMES, RATE, flags);
        for (const auto& c : cases) {
            SongPtr song = load_song_from_memory(module);
            PlayerPtr player = open_pull_player(RATE, flags);
            ASSERT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);
            render(player.get(), FRAMES);
            reel_player_options options = reel_player_default_options(c.rate);
            options.size = c.size;
            options.flags = flags ^ c.flags_changed;
            options.device = c.device;

            EXPECT_EQ(reel_player_reopen(player.get(), &options), c.error) << c.what << ", flags " << flags;

            EXPECT_EQ(reel_player_rate(player.get()), RATE) << c.what << ", flags " << flags;
            EXPECT_FALSE(device.is_open) << c.what;
            const std::vector<int16_t> after = render(player.get(), FRAMES);
            EXPECT_TRUE(std::equal(after.begin(), after.end(), alone.begin() + 2 * FRAMES))
                << c.what << ", flags " << flags;
        }
    }
    const reel_player_options options = reel_player_default_options(RATE);
    EXPECT_EQ(reel_player_reopen(nullptr, &options), REEL_ERROR_NULL);
}

TEST(PlayerReopen, GivesAPulledPlayerADeviceAndBack) {
    SongPtr song = load_module(busy_module(4, 125, 13));
    PlayerPtr player = open_pull_player(RATE);
    ASSERT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);
    TestDevice device;
    const reel_output_device record = device.device();
    reel_player_options options = reel_player_default_options(48000);
    options.device = &record;

    ASSERT_EQ(reel_player_reopen(player.get(), &options), REEL_OK);
    EXPECT_TRUE(device.is_open);
    EXPECT_EQ(device.rate, 48000);
    int16_t frames[2 * 8]{};
    EXPECT_EQ(reel_player_render(player.get(), frames, 8), -REEL_ERROR_NOT_PULLED);

    // A device that will not open leaves the player without output.
    device.refuse_open = true;
    EXPECT_EQ(reel_player_reopen(player.get(), &options), REEL_ERROR_DEVICE);
    EXPECT_FALSE(device.is_open);
    EXPECT_EQ(reel_player_rate(player.get()), 0);
    EXPECT_EQ(reel_player_render(player.get(), frames, 8), -REEL_ERROR_NO_OUTPUT);

    options.device = nullptr;
    ASSERT_EQ(reel_player_reopen(player.get(), &options), REEL_OK);
    EXPECT_EQ(reel_player_render(player.get(), frames, 8), 8);
    EXPECT_EQ(reel_song_player(song.get()), player.get());
}

}  // namespace
