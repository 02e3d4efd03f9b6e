/*
 * Holds the one headless sound device. audio_open puts it in a slot guarded by a mutex, tests move
 * its play count with headless_audio_advance, and audio_close empties the slot. The count is
 * atomic, so audio_position reads it without the lock.
 */
#include "platform/audio.h"

#include <atomic>
#include <mutex>

#include "platform/internal.h"

namespace platform {

struct AudioDevice {
    const uint8_t* buffer;
    uint32_t buffer_bytes;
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

}  // namespace

AudioDevice* audio_open(int rate, const void* buffer, uint32_t buffer_bytes) {
    // A 16-bit stereo frame is 4 bytes, so the buffer must hold whole frames.
    if (rate <= 0 || !buffer || buffer_bytes == 0 || buffer_bytes % 4 != 0) return nullptr;
    if (internal::should_fail(Failure::audio_open)) return nullptr;
    // The device is allocated before taking the lock and deleted again if one is already open, so
    // at most one is ever registered.
    auto* device = new AudioDevice{static_cast<const uint8_t*>(buffer), buffer_bytes, {0}, {false}};
    std::lock_guard lock(headless_audio.mutex);
    if (headless_audio.device) {
        delete device;
        return nullptr;
    }
    headless_audio.device = device;
    return device;
}

uint64_t audio_position(AudioDevice* device) { return device ? device->played.load() : 0; }

void audio_reset(AudioDevice* device) {
    if (!device) return;
    device->played.store(0);
    device->stopped.store(true);
}

void audio_close(AudioDevice* device) {
    if (!device) return;
    {
        std::lock_guard lock(headless_audio.mutex);
        // The slot is cleared only when it holds this device.
        if (headless_audio.device == device) headless_audio.device = nullptr;
    }
    delete device;
}

void headless_audio_advance(uint64_t bytes) {
    std::lock_guard lock(headless_audio.mutex);
    // This does nothing when no device is open or after audio_reset, so a reset count stays at 0.
    if (headless_audio.device && !headless_audio.device->stopped.load()) headless_audio.device->played.fetch_add(bytes);
}

const uint8_t* headless_audio_buffer(uint32_t* bytes) {
    std::lock_guard lock(headless_audio.mutex);
    *bytes = headless_audio.device ? headless_audio.device->buffer_bytes : 0;
    return headless_audio.device ? headless_audio.device->buffer : nullptr;
}

bool headless_audio_open() {
    std::lock_guard lock(headless_audio.mutex);
    return headless_audio.device != nullptr;
}

}  // namespace platform
