// platform/audio.h over wave-out: the caller's buffer is ONE prepared header looping over
// itself (WHDR_BEGINLOOP | WHDR_ENDLOOP, a loop count no program outlives) and the position is
// waveOutGetPosition's byte count, widened to 64 bits across its 32-bit wrap (every 6.7 hours at
// 44,100 Hz). The mixing thread reads the position while the main thread opens and closes.
#include <atomic>
#include <mutex>

#include "platform/audio.h"
#include "platform/win32_internal.h"
// After windows.h, which it needs.
#include <mmsystem.h>

namespace platform {

struct AudioDevice {
    HWAVEOUT handle;
    WAVEHDR header;
    std::mutex mutex;        // over the fields below
    uint32_t last_position;  // the system's 32-bit count, last read
    uint64_t position;       // bytes played since the start
    bool stopped;            // by audio_reset
};

namespace {

std::atomic<bool> device_open{false};

std::string wave_out_message(MMRESULT result) {
    char text[MAXERRORLENGTH] = "";
    if (waveOutGetErrorTextA(result, text, sizeof text) != MMSYSERR_NOERROR)
        return "wave-out error " + std::to_string(result);
    return text;
}

// The bytes played by the system's count, or 0 when it cannot tell.
uint32_t system_position(HWAVEOUT handle) {
    MMTIME time{};
    time.wType = TIME_BYTES;
    if (waveOutGetPosition(handle, &time, sizeof time) != MMSYSERR_NOERROR) return 0;
    // A driver may answer in another unit: samples are frames of 4 bytes here.
    if (time.wType == TIME_SAMPLES) return time.u.sample * 4;
    return time.wType == TIME_BYTES ? time.u.cb : 0;
}

void close_device(AudioDevice* device) {
    waveOutReset(device->handle);
    waveOutUnprepareHeader(device->handle, &device->header, sizeof device->header);
    waveOutClose(device->handle);
    delete device;
    device_open.store(false);
}

}  // namespace

AudioDevice* audio_open(int rate, const void* buffer, uint32_t buffer_bytes) {
    if (rate <= 0 || !buffer || buffer_bytes == 0 || buffer_bytes % 4 != 0) return nullptr;
    if (device_open.exchange(true)) return nullptr;
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = DWORD(rate);
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = DWORD(rate) * 4;
    HWAVEOUT handle = nullptr;
    MMRESULT opened = waveOutOpen(&handle, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL);
    if (opened != MMSYSERR_NOERROR) {
        win32::set_error("wave-out cannot open a %d Hz 16-bit stereo output: %s", rate,
                         wave_out_message(opened).c_str());
        device_open.store(false);
        return nullptr;
    }
    auto* device = new AudioDevice{handle, {}, {}, 0, 0, false};
    device->header.lpData = static_cast<LPSTR>(const_cast<void*>(buffer));
    device->header.dwBufferLength = buffer_bytes;
    device->header.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    device->header.dwLoops = 0xFFFFFFFF;
    MMRESULT started = waveOutPrepareHeader(handle, &device->header, sizeof device->header);
    if (started == MMSYSERR_NOERROR) started = waveOutWrite(handle, &device->header, sizeof device->header);
    if (started != MMSYSERR_NOERROR) {
        win32::set_error("wave-out cannot play the buffer: %s", wave_out_message(started).c_str());
        close_device(device);
        return nullptr;
    }
    return device;
}

uint64_t audio_position(AudioDevice* device) {
    if (!device) return 0;
    std::lock_guard lock(device->mutex);
    if (device->stopped) return 0;
    const uint32_t now = system_position(device->handle);
    device->position += uint32_t(now - device->last_position);
    device->last_position = now;
    return device->position;
}

void audio_reset(AudioDevice* device) {
    if (!device) return;
    std::lock_guard lock(device->mutex);
    waveOutReset(device->handle);
    device->stopped = true;
    device->position = 0;
}

void audio_close(AudioDevice* device) {
    if (device) close_device(device);
}

}  // namespace platform
