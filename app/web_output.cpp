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
    std::vector<int16_t> block;    // rendered here, then copied to the output
    uint64_t blocks_rendered = 0;  // since open; block b plays in ring block b % RING_BLOCKS
    void (*rendered)(int32_t block) = nullptr;
};

WebOutput output;

// Renders every block up to one ring ahead of the blocks the output has left.
void refill() {
    const uint64_t blocks_left = platform::web_audio_position() / BYTES_PER_FRAME / uint64_t(output.block_frames);
    while (output.blocks_rendered < blocks_left + RING_BLOCKS) {
        output.render(output.user, output.block.data(), output.block_frames);
        platform::web_audio_write(output.blocks_rendered, output.block.data());
        const int32_t ring_block = int32_t(output.blocks_rendered % RING_BLOCKS);
        ++output.blocks_rendered;
        if (output.rendered) output.rendered(ring_block);
    }
}

}  // namespace

bool web_output_open(int32_t rate, WebRender render, void* user) {
    web_output_close();
    output.render = render;
    output.user = user;
    output.block_frames = reel_block_frames(rate);
    output.block.assign(2 * size_t(output.block_frames), 0);
    // The output's ring starts silent and counts as rendered: block RING_BLOCKS is rendered first,
    // into ring block 0, when the output has left it.
    output.blocks_rendered = RING_BLOCKS;
    output.open = platform::web_audio_open(rate, output.block_frames, RING_BLOCKS, refill);
    if (!output.open) output.block = {};
    return output.open;
}

void web_output_close() {
    if (output.open) platform::web_audio_close();
    output.open = false;
    output.block = {};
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

uint64_t web_output_late_blocks() { return platform::web_audio_late_blocks(); }

const char* web_output_failure() { return platform::web_audio_failure(); }

void web_output_on_block(void (*rendered)(int32_t block)) { output.rendered = rendered; }
