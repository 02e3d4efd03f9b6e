#include "platform/audio.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/internal.h"

namespace platform {

struct AudioDevice {
    SDL_AudioDeviceID id;  // 0 with the headless backend
    const uint8_t* buffer;
    uint32_t buffer_bytes;
    uint32_t offset;  // next byte to play; the SDL callback's own
    std::atomic<uint64_t> played;
    std::atomic<bool> stopped;  // by audio_reset
};

namespace {

// The headless device, for headless_audio_advance; the mutex covers tests that advance it from
// another thread than the one that opens and closes it.
struct HeadlessAudio {
    std::mutex mutex;
    AudioDevice* device = nullptr;
};

HeadlessAudio headless_audio;

// Copies the looping buffer into SDL's stream; runs on SDL's audio thread.
void fill_stream(void* user_data, Uint8* stream, int length) {
    auto* device = static_cast<AudioDevice*>(user_data);
    uint32_t left = static_cast<uint32_t>(length);
    while (left > 0) {
        uint32_t piece = std::min(left, device->buffer_bytes - device->offset);
        std::memcpy(stream, device->buffer + device->offset, piece);
        stream += piece;
        left -= piece;
        device->offset = (device->offset + piece) % device->buffer_bytes;
    }
    device->played.fetch_add(static_cast<uint64_t>(length));
}

}  // namespace

AudioDevice* audio_open(int rate, const void* buffer, uint32_t buffer_bytes) {
    if (rate <= 0 || !buffer || buffer_bytes == 0 || buffer_bytes % 4 != 0) return nullptr;
    if (internal::should_fail(Failure::audio_open)) return nullptr;
    auto* device = new AudioDevice{0, static_cast<const uint8_t*>(buffer), buffer_bytes, 0, {0}, {false}};
    if (!internal::sdl_backend()) {
        std::lock_guard lock(headless_audio.mutex);
        if (headless_audio.device) {
            delete device;
            return nullptr;
        }
        headless_audio.device = device;
        return device;
    }
    internal::leave_stop_signals_to_us();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        delete device;
        return nullptr;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = 1024;
    wanted.callback = fill_stream;
    wanted.userdata = device;
    device->id = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device->id == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        delete device;
        return nullptr;
    }
    SDL_PauseAudioDevice(device->id, 0);
    return device;
}

uint64_t audio_position(AudioDevice* device) { return device ? device->played.load() : 0; }

void audio_reset(AudioDevice* device) {
    if (!device) return;
    if (device->id) SDL_PauseAudioDevice(device->id, 1);
    // Paused, the callback no longer runs, so offset is ours to change.
    if (device->id) SDL_LockAudioDevice(device->id);
    device->offset = 0;
    device->played.store(0);
    device->stopped.store(true);
    if (device->id) SDL_UnlockAudioDevice(device->id);
}

void audio_close(AudioDevice* device) {
    if (!device) return;
    if (device->id) {
        SDL_CloseAudioDevice(device->id);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    } else {
        std::lock_guard lock(headless_audio.mutex);
        if (headless_audio.device == device) headless_audio.device = nullptr;
    }
    delete device;
}

void headless_audio_advance(uint64_t bytes) {
    std::lock_guard lock(headless_audio.mutex);
    if (headless_audio.device && !headless_audio.device->stopped.load())
        headless_audio.device->played.fetch_add(bytes);
}

bool headless_audio_open() {
    std::lock_guard lock(headless_audio.mutex);
    return headless_audio.device != nullptr;
}

}  // namespace platform
