// The page's sound output (platform/web.h). The Web Audio side is in platform/web.js and
// platform/web_audio_worklet.js: an AudioWorklet node that keeps its own copy of the ring, fed
// block by block, which after each block it leaves reports back and calls web_audio_played here,
// so the owner refills right after the output moved on, on the output's own count of frames.
#include <emscripten/emscripten.h>

#include "platform/internal.h"
#include "platform/web.h"

extern "C" {
// platform/web.js
int web_audio_start(int rate, int32_t block_frames, int32_t ring_blocks);
void web_audio_send(double number, const int16_t* frames);
double web_audio_taken();
double web_audio_late();
int web_audio_failed(char* text, int size);
void web_audio_hold(int paused);
void web_audio_stop();

EMSCRIPTEN_KEEPALIVE void web_audio_played();
}

namespace {

constexpr uint64_t BYTES_PER_FRAME = 4;

struct WebAudioOutput {
    bool open = false;
    void (*played)() = nullptr;
    char failure[160] = "";
};

WebAudioOutput output;

}  // namespace

void web_audio_played() {
    if (output.open && output.played) output.played();
}

namespace platform {

bool web_audio_open(int rate, int32_t block_frames, int32_t ring_blocks, void (*played)()) {
    if (output.open) {
        internal::set_error("the page's sound output is open already");
        return false;
    }
    if (block_frames <= 0 || ring_blocks <= 0) {
        internal::set_error("a ring of %d blocks of %d frames holds no sound", ring_blocks, block_frames);
        return false;
    }
    output = {};
    output.played = played;
    output.open = web_audio_start(rate, block_frames, ring_blocks) != 0;
    if (!output.open) internal::set_error("this browser gives the page no sound output");
    return output.open;
}

void web_audio_write(uint64_t number, const int16_t* frames) {
    if (output.open) web_audio_send(double(number), frames);
}

uint64_t web_audio_position() { return output.open ? uint64_t(web_audio_taken()) * BYTES_PER_FRAME : 0; }

uint64_t web_audio_late_blocks() { return output.open ? uint64_t(web_audio_late()) : 0; }

const char* web_audio_failure() {
    if (!output.open || !web_audio_failed(output.failure, int(sizeof output.failure))) return nullptr;
    return output.failure;
}

void web_audio_pause(bool paused) {
    if (output.open) web_audio_hold(paused);
}

void web_audio_close() {
    if (!output.open) return;
    web_audio_stop();
    output = {};
}

}  // namespace platform
