// libFuzzer target: a module that loads (from memory) is played for three seconds through the
// pull call, in pieces of a size the input's last byte chooses, over the block fill the mixing
// thread uses (every tick of the replay engine, every path of the mixer); then it is stopped, the
// Sound system closed, and the Song freed.
#include <cstddef>
#include <cstdint>

#include <reel/records.h>
#include "tests/song/damaged_support.h"
#include "tests/support/memory_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SongPtr song(song_load_from_memory(data, size, nullptr));
    // 1 to 2,048 frames per call; the module's bytes end with it as well, which keeps seeds valid.
    const int32_t frames_per_call = size > 0 ? 1 + (data[size - 1] << 3) : 0;
    if (song) play_blocks(song.get(), ENGINE_FUZZ_BLOCKS, frames_per_call);
    return 0;
}
