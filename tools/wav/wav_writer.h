// WAV headers for 16-bit PCM (the canonical 44 bytes) and 32-bit IEEE float samples (58 bytes:
// a format chunk with its extension size, and the "fact" chunk that a format other than PCM
// carries), and a writer of 16-bit PCM WAV files (the header, then the interleaved frames) that
// appear under their names only when complete (an AtomicFile): if anything fails, or the writer
// is abandoned or destroyed unfinished, nothing is left behind. Every failure leaves a one-line
// reason in error().
//
//     WavWriter wav;
//     if (!wav.open("out.wav", 44100, 2) || !wav.write(frames, count) || !wav.finish())
//         report(wav.error());
//
// Not thread-safe; one file per writer. Samples are written in the host's byte order, which is
// the file's (little-endian).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/atomic_file/atomic_file.h"

enum class WavSamples {
    pcm16,   // signed 16-bit integers: format tag 1
    float32  // 32-bit IEEE floats, full scale 1.0: format tag 3
};

struct WavLayout {
    int32_t rate = 44100;
    int32_t channels = 2;
    WavSamples samples = WavSamples::pcm16;
};

// The header's size: 44 bytes for PCM, 58 for floats.
int32_t wav_header_bytes(WavSamples samples);

// The most data bytes a WAV file's 32-bit sizes can describe after the header.
constexpr uint64_t wav_max_data_bytes(WavSamples samples) {
    return 0xFFFFFFFFull - (samples == WavSamples::pcm16 ? 36 : 50);
}

// Whether a WAV file's sizes can describe `data_bytes` of frames.
inline bool wav_data_fits(uint64_t data_bytes, WavSamples samples = WavSamples::pcm16) {
    return data_bytes <= wav_max_data_bytes(samples);
}

// The header for `data_bytes` of frames (at most wav_max_data_bytes), or with the largest sizes
// (0xFFFFFFFF) when the length is not known in advance, as streaming programs write it.
std::vector<uint8_t> wav_header(const WavLayout& layout, std::optional<uint64_t> data_bytes);

class WavWriter {
public:
    // Creates the temporary file next to `path` and writes a header for `rate` Hz and `channels`
    // channels. False when the file cannot be created there.
    bool open(const std::string& path, int32_t rate, int32_t channels);
    // Appends `frames` frames of `channels` interleaved samples each. False on a write error or
    // when the data would outgrow what a WAV file can describe (4 GiB).
    bool write(const int16_t* samples, uint64_t frames);
    // Completes the header's sizes, flushes the file to disk and renames it to the path given to
    // open(). False when any of that fails; the temporary file is then gone.
    bool finish();
    // Closes and removes the temporary file. Harmless when nothing is open.
    void abandon() { file_.abandon(); }

    const std::string& error() const { return file_.error(); }
    // The temporary file's name while one is open, else empty.
    const std::string& temporary_path() const { return file_.temporary_path(); }

    // The most data bytes a 16-bit PCM file can hold.
    static constexpr uint64_t MAX_DATA_BYTES = wav_max_data_bytes(WavSamples::pcm16);

private:
    AtomicFile file_;
    int32_t rate_ = 0;
    int32_t channels_ = 0;
    uint64_t data_bytes_ = 0;
};
