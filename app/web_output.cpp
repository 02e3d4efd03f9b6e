#include "app/web_output.h"

#include <reel/reel.h>

#include <vector>

#include "platform/web.h"

namespace {

constexpr int32_t BYTES_PER_FRAME = 4;

struct WebOutput {
    bool open = false;
    WebRender render = nullptr;
    void* user = nullptr;
    int32_t block_frames = 0;
    std::vector<int16_t> ring;
    uint64_t blocks_rendered = 0;  // since open; block b lies in ring block b % RING_BLOCKS
    void (*rendered)(int32_t block) = nullptr;
};

WebOutput output;

// Renders every block up to one ring ahead of the blocks the output has left.
void refill() {
    const uint64_t blocks_left = platform::web_audio_position() / BYTES_PER_FRAME / uint64_t(output.block_frames);
    while (output.blocks_rendered < blocks_left + RING_BLOCKS) {
        const int32_t block = int32_t(output.blocks_rendered % RING_BLOCKS);
        output.render(output.user, output.ring.data() + 2 * size_t(block) * size_t(output.block_frames),
                      output.block_frames);
        ++output.blocks_rendered;
        if (output.rendered) output.rendered(block);
    }
}

}  // namespace

bool web_output_open(int32_t rate, WebRender render, void* user) {
    web_output_close();
    output.render = render;
    output.user = user;
    output.block_frames = reel_block_frames(rate);
    output.ring.assign(2 * size_t(RING_BLOCKS) * size_t(output.block_frames), 0);
    // The silent ring counts as rendered: block 0 is rendered first when the output has left it.
    output.blocks_rendered = RING_BLOCKS;
    const uint32_t ring_bytes = uint32_t(output.ring.size() * sizeof(int16_t));
    output.open = platform::web_audio_open(rate, output.ring.data(), ring_bytes, refill);
    if (!output.open) output.ring = {};
    return output.open;
}

void web_output_close() {
    if (output.open) platform::web_audio_close();
    output.open = false;
    output.ring = {};
}

void web_output_pause(bool paused) {
    if (output.open) platform::web_audio_pause(paused);
}

uint64_t web_output_frames_heard() {
    const uint64_t played = platform::web_audio_position() / BYTES_PER_FRAME;
    const uint64_t silent = uint64_t(RING_BLOCKS) * uint64_t(output.block_frames);
    return played > silent ? played - silent : 0;
}

int32_t web_output_playing_block() {
    if (!output.open) return 0;
    const uint64_t played = platform::web_audio_position() / BYTES_PER_FRAME;
    return int32_t(played / uint64_t(output.block_frames) % RING_BLOCKS);
}

void web_output_on_block(void (*rendered)(int32_t block)) { output.rendered = rendered; }
