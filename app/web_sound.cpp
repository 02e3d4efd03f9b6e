// The intro's sound on the web: the classic Sound system, pulled into the page's sound output.
#include <reel/classic.h>

#include "app/sound_output.h"
#include "app/web_output.h"
#include "platform/backend.h"

namespace {

int32_t render_classic(void*, int16_t* frames, int32_t frame_count) { return snd_render(frames, frame_count); }

}  // namespace

// The intro plays through the page's output on the web backend; muted, or on the headless one
// (the page's capture mode, which must not open one), the Sound system is open for pulling and
// nothing pulls.
bool intro_open_sound(int32_t rate, bool mute) {
    if (!snd_open_pull(rate)) return false;
    if (mute || platform::current_backend() != platform::Backend::web) return true;
    if (web_output_open(rate, render_classic, nullptr)) return true;
    snd_close();
    return false;
}

void intro_close_sound() {
    web_output_close();
    snd_close();
}

// The page's output counts the sound of the song alone, without the ring's silent start.
uint64_t intro_sound_position() { return web_output_frames_heard() * 4; }

uint64_t intro_sound_late_blocks() { return web_output_late_blocks(); }
