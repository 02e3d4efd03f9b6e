// libFuzzer target: a module that loads is played for three seconds through the block fill the
// mixing thread uses (every tick of the replay engine, every path of the mixer), then stopped,
// the Sound system closed, and the Song freed.
#include <cstddef>
#include <cstdint>

#include "song/song.h"
#include "tests/damaged/damaged_support.h"
#include "tests/support/memory_stream.h"

namespace {

constexpr int BLOCKS_PLAYED = 150;  // 150 blocks of 884 frames: 3 s

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SongPtr song = load_song_from_memory({data, data + size});
    if (song) play_blocks(song.get(), BLOCKS_PLAYED);
    return 0;
}
