/*
 * Writes WAV headers byte by byte in little-endian order, and streams 16-bit PCM frames through an
 * AtomicFile. open writes a header with zero sizes, write appends frames and adds up data_bytes_,
 * and finish seeks back to rewrite the header with the real sizes before committing. Only this
 * order of calls gives a complete file.
 */
#include "tools/wav/wav_writer.h"

#include <bit>
#include <cstring>
#include <vector>

// write() hands int16_t buffers straight to fwrite, which matches the file's byte order only on a
// little-endian host.
static_assert(std::endian::native == std::endian::little, "samples are written as they lie in memory");

namespace {

constexpr int32_t BITS_PER_SAMPLE = 16;
constexpr uint32_t UNKNOWN_SIZE = 0xFFFFFFFF;
constexpr uint16_t FORMAT_PCM = 1;
constexpr uint16_t FORMAT_IEEE_FLOAT = 3;

void put16(uint8_t* at, uint32_t value) {
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

void put32(uint8_t* at, uint32_t value) {
    put16(at, value);
    put16(at + 2, value >> 16);
}

}  // namespace

// PCM: RIFF 12 + fmt 24 + data header 8 = 44; float adds 2 bytes of extension size and a 12-byte
// fact chunk, giving 58.
int32_t wav_header_bytes(WavSamples samples) { return samples == WavSamples::pcm16 ? 44 : 58; }

std::vector<uint8_t> wav_header(const WavLayout& layout, std::optional<uint64_t> data_bytes) {
    const bool pcm = layout.samples == WavSamples::pcm16;
    const int32_t header_bytes = wav_header_bytes(layout.samples);
    const int32_t bits = pcm ? 16 : 32;
    const int32_t block_align = layout.channels * bits / 8;
    std::vector<uint8_t> bytes(static_cast<size_t>(header_bytes));
    uint8_t* h = bytes.data();
    std::memcpy(h, "RIFF", 4);
    // The RIFF size counts everything after its first 8 bytes: 1000 data bytes in PCM give 1036.
    put32(h + 4, data_bytes ? uint32_t(header_bytes - 8 + *data_bytes) : UNKNOWN_SIZE);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, pcm ? 16 : 18);
    put16(h + 20, pcm ? FORMAT_PCM : FORMAT_IEEE_FLOAT);
    put16(h + 22, uint32_t(layout.channels));
    put32(h + 24, uint32_t(layout.rate));
    // Byte rate is rate × block align: stereo 16-bit at 44100 Hz gives 4 × 44100 = 176400.
    put32(h + 28, uint32_t(layout.rate * block_align));
    put16(h + 32, uint32_t(block_align));
    put16(h + 34, uint32_t(bits));
    uint8_t* data = h + 36;
    if (!pcm) {
        // A format other than PCM says the size of its extension (none) and its frames in "fact".
        put16(h + 36, 0);
        std::memcpy(h + 38, "fact", 4);
        put32(h + 42, 4);
        // The frame count is data bytes over block align: 8000 bytes of stereo float are 1000
        // frames.
        put32(h + 46, data_bytes ? uint32_t(*data_bytes / uint32_t(block_align)) : UNKNOWN_SIZE);
        // The data chunk header follows fact at offset 50, so the float header ends at 58.
        data = h + 50;
    }
    std::memcpy(data, "data", 4);
    put32(data + 4, data_bytes ? uint32_t(*data_bytes) : UNKNOWN_SIZE);
    return bytes;
}

bool WavWriter::open(const std::string& path, int32_t rate, int32_t channels) {
    rate_ = rate;
    channels_ = channels;
    data_bytes_ = 0;
    if (!file_.open(path)) return false;
    // Sizes 0: finish() fills them in.
    const std::vector<uint8_t> bytes = wav_header({rate, channels}, 0);
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_.stream()) != bytes.size()) return file_.fail("cannot write");
    return true;
}

bool WavWriter::write(const int16_t* samples, uint64_t frames) {
    if (file_.stream() == nullptr) return false;
    // Each frame holds channels × 2 bytes; stereo takes 4 bytes per frame.
    const uint64_t bytes = frames * uint64_t(channels_ * BITS_PER_SAMPLE / 8);
    // The limit is checked before anything is written, so a refused call leaves data_bytes_ and
    // the file unchanged.
    if (!wav_data_fits(data_bytes_ + bytes)) return file_.fail_because("too long for a WAV file");
    if (std::fwrite(samples, 1, bytes, file_.stream()) != bytes) return file_.fail("cannot write");
    data_bytes_ += bytes;
    return true;
}

bool WavWriter::finish() {
    FILE* stream = file_.stream();
    if (stream == nullptr) return false;
    const std::vector<uint8_t> header = wav_header({rate_, channels_}, data_bytes_);
    // Overwrites the provisional header at offset 0; the header length is the same, so the frames
    // after it are left as they are.
    if (std::fseek(stream, 0, SEEK_SET) != 0 || std::fwrite(header.data(), 1, header.size(), stream) != header.size()) {
        return file_.fail("cannot write");
    }
    return file_.commit();
}
