/*
 * Chooses the output device the Sound system plays through and answers the shell's questions about
 * it. Two device tables are built here from plain callbacks: a silent one whose position comes
 * from a steady clock started when it opened, and one that forwards to platform/audio.h and
 * records its open device in an atomic so intro_sound_position can read it. intro_open_sound
 * installs the device for the current backend before snd_init, so the choice is in place before
 * the Sound system starts.
 */
#include "app/output_device.h"
#include "app/sound_output.h"

#if INTRO_SDL2
#include <reel/sdl_output.h>
#endif

#include <atomic>
#include <chrono>
#include <new>

#include "platform/audio.h"
#include "platform/backend.h"

namespace {

using Clock = std::chrono::steady_clock;

// The whole state of a silent device: when it opened and at what rate it pretends to play.
struct SilentOutput {
    Clock::time_point opened;
    int32_t rate;
};

// The ring is ignored, as nothing is ever played from it.
void* open_silent(void*, int32_t rate, const int16_t*, uint32_t) {
    return new (std::nothrow) SilentOutput{Clock::now(), rate};
}

// The bytes a device playing at the rate would have played since it opened.
uint64_t silent_position(void* handle) {
    const auto* output = static_cast<SilentOutput*>(handle);
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - output->opened);
    const uint64_t seconds = uint64_t(elapsed.count()) / 1'000'000'000;
    const uint64_t nanoseconds = uint64_t(elapsed.count()) % 1'000'000'000;
    // Whole seconds and the fraction are scaled apart, so the product stays far below the 64-bit
    // range that nanoseconds times rate would soon exceed; at 44100 Hz after 1.5 s this gives
    // 44100 + 500,000,000 × 44100 / 10⁹ = 66150 frames.
    const uint64_t frames = seconds * uint64_t(output->rate) + nanoseconds * uint64_t(output->rate) / 1'000'000'000;
    // Four bytes per frame, two 16-bit channels; 66150 frames are 264600 bytes.
    return frames * 4;
}

void close_silent(void* handle) { delete static_cast<SilentOutput*>(handle); }

const SndOutputDevice silent_device{.size = sizeof(SndOutputDevice),
                                    .open = open_silent,
                                    .position = silent_position,
                                    .close = close_silent,
                                    .raise_thread_priority = nullptr,
                                    .context = nullptr};

// The device of platform/audio.h: the headless one, or wave-out on Windows. One is open at a time.
struct PlatformAudio {
    // Set by open_platform and cleared by close_platform; null while no platform device is open.
    std::atomic<platform::AudioDevice*> open{nullptr};
};

PlatformAudio platform_audio;

void* open_platform(void*, int32_t rate, const int16_t* ring, uint32_t ring_bytes) {
    platform::AudioDevice* device = platform::audio_open(rate, ring, ring_bytes);
    platform_audio.open.store(device);
    return device;
}

uint64_t platform_position(void* handle) {
    return platform::audio_position(static_cast<platform::AudioDevice*>(handle));
}

void close_platform(void* handle) {
    // Cleared before the close, so a later position query finds null rather than a closed device.
    platform_audio.open.store(nullptr);
    platform::audio_close(static_cast<platform::AudioDevice*>(handle));
}

const SndOutputDevice platform_device{.size = sizeof(SndOutputDevice),
                                      .open = open_platform,
                                      .position = platform_position,
                                      .close = close_platform,
                                      .raise_thread_priority = nullptr,
                                      .context = nullptr};

}  // namespace

// Mute is only heard on the SDL2 and Windows backends; any other backend gets the platform device
// whatever `mute` says.
const SndOutputDevice* intro_output_device(bool mute) {
    switch (platform::current_backend()) {
        case platform::Backend::sdl2:
            if (mute) return &silent_device;
#if INTRO_SDL2
            return snd_sdl_output_device();
#else
            return &silent_device;  // a build without SDL2 runs the headless backend alone
#endif
        case platform::Backend::windows: return mute ? &silent_device : &platform_device;
        default: return &platform_device;
    }
}

uint64_t intro_sound_position() {
    platform::AudioDevice* device = platform_audio.open.load();
    // Only the platform device records itself, so with the silent or SDL2 device this reports 0.
    return device ? platform::audio_position(device) : 0;
}

uint64_t intro_sound_late_blocks() { return snd_late_blocks(); }

bool intro_open_sound(int32_t rate, bool mute) {
    snd_set_output_device(intro_output_device(mute));
    return snd_init(rate, 0);
}

void intro_close_sound() { snd_close(); }
