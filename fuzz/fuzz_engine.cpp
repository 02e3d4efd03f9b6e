// libFuzzer target: a module that loads (from memory) is played for three seconds through the
// pull call of a player of its own, in pieces of a size the input's last byte chooses, over the
// block fill a mixing thread uses (every tick of the replay engine, every path of the mixer), on
// voices of its own or on the player's shared pool as that byte's low bit says; then the player
// is closed, which stops the Song, and the Song freed.
#include <cstddef>
#include <cstdint>

#include <reel/reel.h>
#include "tests/song/damaged_support.h"
#include "tests/support/memory_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SongPtr song(reel_song_load_from_memory(data, size, nullptr));
    if (!song) return 0;
    // An odd count of 1 to 2,033 frames per call, so that calls end inside blocks; the module's
    // bytes end with it as well, which keeps seeds valid.
    const uint8_t choice = data[size - 1];
    const int32_t frames_per_call = 1 + ((choice >> 1) << 4);
    const uint32_t flags = (choice & 1) ? REEL_PLAYER_SHARED_VOICES : 0;
    play_blocks(song.get(), ENGINE_FUZZ_BLOCKS, frames_per_call, flags);
    return 0;
}
