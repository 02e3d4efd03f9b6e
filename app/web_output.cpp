#include "app/web_output.h"

#include <reel/classic.h>

#include <vector>

#include "app/sound_output.h"
#include "platform/backend.h"
#include "platform/web.h"

namespace {

constexpr int32_t BYTES_PER_FRAME = 4;

struct WebOutput {
    bool open = false;
    bool audible = false;
    int32_t block_frames = 0;
    std::vector<int16_t> ring;
    uint64_t blocks_mixed = 0;  // since open; block b lies in ring block b % RING_BLOCKS
    void (*mixed)(int32_t block) = nullptr;
};

WebOutput output;

// Mixes every block up to one ring ahead of the blocks the output has left.
void refill() {
    const uint64_t blocks_left = platform::web_audio_position() / BYTES_PER_FRAME / uint64_t(output.block_frames);
    while (output.blocks_mixed < blocks_left + RING_BLOCKS) {
        const int32_t block = int32_t(output.blocks_mixed % RING_BLOCKS);
        snd_render(output.ring.data() + 2 * size_t(block) * size_t(output.block_frames), output.block_frames);
        ++output.blocks_mixed;
        if (output.mixed) output.mixed(block);
    }
}

}  // namespace

bool web_output_open(int32_t rate, bool audible) {
    web_output_close();
    if (!snd_open_pull(rate)) return false;
    output.open = true;
    output.audible = audible;
    if (!audible) return true;
    output.block_frames = snd_block_frames(rate);
    output.ring.assign(2 * size_t(RING_BLOCKS) * size_t(output.block_frames), 0);
    // The silent ring counts as mixed: block 0 is mixed first when the output has left it.
    output.blocks_mixed = RING_BLOCKS;
    const uint32_t ring_bytes = uint32_t(output.ring.size() * sizeof(int16_t));
    if (!platform::web_audio_open(rate, output.ring.data(), ring_bytes, refill)) {
        web_output_close();
        return false;
    }
    return true;
}

void web_output_close() {
    if (output.audible) platform::web_audio_close();
    if (output.open) snd_close();
    output.open = false;
    output.audible = false;
    output.ring = {};
}

void web_output_pause(bool paused) {
    if (output.audible) platform::web_audio_pause(paused);
}

uint64_t web_output_frames_heard() {
    const uint64_t played = platform::web_audio_position() / BYTES_PER_FRAME;
    const uint64_t silent = uint64_t(RING_BLOCKS) * uint64_t(output.block_frames);
    return played > silent ? played - silent : 0;
}

int32_t web_output_playing_block() {
    if (!output.audible) return 0;
    const uint64_t played = platform::web_audio_position() / BYTES_PER_FRAME;
    return int32_t(played / uint64_t(output.block_frames) % RING_BLOCKS);
}

void web_output_on_block(void (*mixed)(int32_t block)) { output.mixed = mixed; }

// The intro plays through the page's output on the web backend; muted, or on the headless one
// (the page's capture mode, which must not open one), the Sound system is open for pulling and
// nothing pulls.
bool intro_open_sound(int32_t rate, bool mute) {
    return web_output_open(rate, !mute && platform::current_backend() == platform::Backend::web);
}

void intro_close_sound() { web_output_close(); }
