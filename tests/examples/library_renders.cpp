/*
 * Produces through the library itself the results the example programs are compared with, each
 * call loading its own song. measured_once asks reel_song_measure how long a module lasts played
 * once at 44,100 Hz. render_alone plays a module alone in a pulled player at the same rate under a
 * given end rule. first_difference reports the first place two interleaved stereo renders differ.
 */
#include "tests/examples/library_renders.h"

#include <algorithm>

reel_song_length measured_once(const fs::path& path) {
    const SongPtr song(reel_song_load_from_file(path.c_str(), nullptr));
    EXPECT_NE(song, nullptr) << path;
    const reel_end_rule once{sizeof(reel_end_rule), 1, 0};
    reel_song_length length{};
    if (song) {
        // A song that failed to load skips the call, so the zeroed length is returned and only the
        // load expectation fails.
        EXPECT_EQ(reel_song_measure(song.get(), 44100, 0, &once, &length), REEL_OK);
    }
    return length;
}

std::vector<int16_t> render_alone(const fs::path& path, const reel_end_rule* rule, int64_t max_frames) {
    const SongPtr song(reel_song_load_from_file(path.c_str(), nullptr));
    const PlayerPtr player = open_pull_player(44100);
    EXPECT_TRUE(song && player) << path;
    if (!song || !player) return {};
    EXPECT_EQ(reel_song_set_end_rule(song.get(), rule), REEL_OK);
    EXPECT_EQ(reel_player_play(player.get(), song.get()), REEL_OK);
    constexpr int32_t PIECE = 1000;
    std::vector<int16_t> values;
    // Each pull asks for 1,000 frames, which is 2,000 values. The loop ends when the player gives
    // fewer, for example 400 frames keeping 800 new values, or once 2 * max_frames values are in;
    // a negative count keeps none and also ends it.
    for (int32_t count = PIECE; count == PIECE && int64_t(values.size()) < 2 * max_frames;) {
        const size_t at = values.size();
        values.resize(at + 2 * PIECE);
        count = reel_player_render(player.get(), values.data() + at, PIECE);
        EXPECT_GE(count, 0);
        values.resize(at + 2 * size_t(std::max(count, 0)));
    }
    // Pieces come in steps of 1,000 frames, so the last one can pass max_frames and is trimmed
    // back to it.
    values.resize(std::min(values.size(), size_t(2 * max_frames)));
    return values;
}

std::string first_difference(const std::vector<int16_t>& output, const std::vector<int16_t>& expected) {
    const size_t common = std::min(output.size(), expected.size());
    const auto mismatch = std::mismatch(output.begin(), output.begin() + common, expected.begin());
    if (mismatch.first != output.begin() + common) {
        const size_t at = size_t(mismatch.first - output.begin());
        // Values are interleaved left and right, so value index 7 is reported as frame 3.
        return "frame " + std::to_string(at / 2) + ": " + std::to_string(*mismatch.first) + ", expected " +
               std::to_string(*mismatch.second);
    }
    if (output.size() != expected.size())
        return std::to_string(output.size() / 2) + " frames, expected " + std::to_string(expected.size() / 2);
    return "";
}
