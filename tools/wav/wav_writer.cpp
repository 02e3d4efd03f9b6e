#include "tools/wav/wav_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <vector>

static_assert(std::endian::native == std::endian::little, "samples are written as they lie in memory");

namespace {

constexpr int32_t HEADER_BYTES = 44;
constexpr int32_t BITS_PER_SAMPLE = 16;

void put16(uint8_t* at, uint32_t value) {
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

void put32(uint8_t* at, uint32_t value) {
    put16(at, value);
    put16(at + 2, value >> 16);
}

// Sizes 0: finish() fills them in.
std::vector<uint8_t> empty_header(int32_t rate, int32_t channels) {
    std::vector<uint8_t> bytes(HEADER_BYTES);
    uint8_t* h = bytes.data();
    const int32_t block_align = channels * BITS_PER_SAMPLE / 8;
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, 36);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);  // PCM
    put16(h + 22, uint32_t(channels));
    put32(h + 24, uint32_t(rate));
    put32(h + 28, uint32_t(rate * block_align));
    put16(h + 32, uint32_t(block_align));
    put16(h + 34, BITS_PER_SAMPLE);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, 0);
    return bytes;
}

std::string directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The mode a plain fopen would have given the file (mkstemp makes it private).
mode_t default_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

WavWriter::~WavWriter() { abandon(); }

bool WavWriter::open(const std::string& path, int32_t rate, int32_t channels) {
    abandon();
    error_.clear();
    path_ = path;
    bytes_per_frame_ = channels * BITS_PER_SAMPLE / 8;
    data_bytes_ = 0;

    std::string name = directory_of(path) + "/." + name_of(path) + ".XXXXXX";
    const int descriptor = mkstemp(name.data());
    if (descriptor < 0) return fail("cannot create");
    temporary_path_ = name;
    file_ = fdopen(descriptor, "wb");
    if (file_ == nullptr) {
        ::close(descriptor);
        return fail("cannot create");
    }
    if (fchmod(descriptor, default_file_mode()) != 0) return fail("cannot create");
    const std::vector<uint8_t> bytes = empty_header(rate, channels);
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) return fail("cannot write");
    return true;
}

bool WavWriter::write(const int16_t* samples, uint64_t frames) {
    if (file_ == nullptr) return false;
    const uint64_t bytes = frames * uint64_t(bytes_per_frame_);
    if (data_bytes_ + bytes > MAX_DATA_BYTES) {
        abandon();
        error_ = path_ + ": too long for a WAV file";
        return false;
    }
    if (std::fwrite(samples, 1, bytes, file_) != bytes) return fail("cannot write");
    data_bytes_ += bytes;
    return true;
}

bool WavWriter::finish() {
    if (file_ == nullptr) return false;
    uint8_t riff_size[4], data_size[4];
    put32(riff_size, uint32_t(36 + data_bytes_));
    put32(data_size, uint32_t(data_bytes_));
    if (std::fseek(file_, 4, SEEK_SET) != 0 || std::fwrite(riff_size, 1, 4, file_) != 4 ||
        std::fseek(file_, 40, SEEK_SET) != 0 || std::fwrite(data_size, 1, 4, file_) != 4) {
        return fail("cannot write");
    }
    // A full disk may only show when the data reaches it.
    if (std::fflush(file_) != 0 || fsync(fileno(file_)) != 0) return fail("cannot write");
    FILE* file = file_;
    file_ = nullptr;
    if (std::fclose(file) != 0) return fail("cannot write");
    if (std::rename(temporary_path_.c_str(), path_.c_str()) != 0) return fail("cannot rename into place");
    temporary_path_.clear();
    return true;
}

void WavWriter::abandon() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temporary_path_.empty()) {
        std::remove(temporary_path_.c_str());
        temporary_path_.clear();
    }
}

bool WavWriter::fail(const char* what) {
    error_ = path_ + ": " + what + ": " + std::strerror(errno);
    abandon();
    return false;
}
