// libFuzzer target: a module that loads is played for three seconds through the block fill the
// mixing thread uses (every tick of the replay engine, every path of the mixer), then stopped
// and freed with the Sound system closed last, as the application does.
#include <cstddef>
#include <cstdint>

#include "song/song.h"
#include "sound/sound_system.h"
#include "tests/support/memory_stream.h"

namespace {

constexpr int32_t RATE = 44100;
constexpr int BLOCKS_PLAYED = 150;  // 150 blocks of 884 frames: 3 s

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SongPtr song = load_song_from_memory({data, data + size});
    if (!song) return 0;
    snd_open_mixer(RATE);
    song_play(song.get());
    const int32_t block_count = ring_frames / block_frames;
    for (int block = 0; block < BLOCKS_PLAYED; ++block) snd_fill_block(block % block_count);
    song_stop(song.get());
    song.reset();
    snd_close();
    return 0;
}
