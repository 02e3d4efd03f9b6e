#include "app/output_device.h"
#include "app/sound_output.h"

#include <reel/sdl_output.h>

#include "platform/audio.h"
#include "platform/backend.h"

namespace {

void* open_headless(void*, int32_t rate, const int16_t* ring, uint32_t ring_bytes) {
    return platform::audio_open(rate, ring, ring_bytes);
}

uint64_t headless_position(void* handle) {
    return platform::audio_position(static_cast<platform::AudioDevice*>(handle));
}

void close_headless(void* handle) {
    auto* device = static_cast<platform::AudioDevice*>(handle);
    platform::audio_reset(device);
    platform::audio_close(device);
}

const SndOutputDevice headless_device{open_headless, headless_position, close_headless, nullptr, nullptr};

}  // namespace

const SndOutputDevice* intro_output_device() {
    return platform::current_backend() == platform::Backend::sdl2 ? snd_sdl_output_device() : &headless_device;
}

bool intro_open_sound(int32_t rate) {
    snd_set_output_device(intro_output_device());
    return snd_init(rate, 0);
}

void intro_close_sound() { snd_close(); }
