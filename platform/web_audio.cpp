// The page's sound output (platform/web.h). The Web Audio side is in platform/web.js: a
// ScriptProcessor node whose callback copies the next stretch of the ring out as floats and then
// calls web_audio_played here, so the refill runs right after the output moved on, on the same
// clock: the output cannot overtake the refill however late the page runs its callbacks.
#include <emscripten/emscripten.h>

#include "platform/internal.h"
#include "platform/web.h"

extern "C" {
// platform/web.js
int web_audio_start(int rate, const int16_t* ring, uint32_t ring_bytes);
double web_audio_taken();
void web_audio_hold(int paused);
void web_audio_stop();

EMSCRIPTEN_KEEPALIVE void web_audio_played();
}

namespace {

struct WebAudioOutput {
    bool open = false;
    void (*played)() = nullptr;
};

WebAudioOutput output;

}  // namespace

void web_audio_played() {
    if (output.open && output.played) output.played();
}

namespace platform {

bool web_audio_open(int rate, const int16_t* ring, uint32_t ring_bytes, void (*played)()) {
    if (output.open) {
        internal::set_error("the page's sound output is open already");
        return false;
    }
    if (!ring || ring_bytes == 0 || ring_bytes % 4 != 0) {
        internal::set_error("a ring of %u bytes is not whole 16-bit stereo frames", ring_bytes);
        return false;
    }
    output = {true, played};
    output.open = web_audio_start(rate, ring, ring_bytes) != 0;
    if (!output.open) internal::set_error("the browser offers no Web Audio output at %d Hz", rate);
    return output.open;
}

uint64_t web_audio_position() { return output.open ? uint64_t(web_audio_taken()) : 0; }

void web_audio_pause(bool paused) {
    if (output.open) web_audio_hold(paused);
}

void web_audio_close() {
    if (!output.open) return;
    web_audio_stop();
    output = {};
}

}  // namespace platform
