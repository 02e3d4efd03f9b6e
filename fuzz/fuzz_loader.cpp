// libFuzzer target: one module loaded four times, then freed: from memory
// (song_load_from_memory), through registered stream callbacks over the same bytes
// (song_load_from_stream), from a file holding them (song_load_from_file; a file in memory, as
// rewriting one on disk at every run waits for the disk), and, when the file holds all its sample
// data, through the callbacks with a SampleReader that supplies that data.
// The first three must come to the same result and report; every loaded Song must keep the
// promises the engine's indexing relies on, and the SampleReader's Song must hold the reader's
// data. Under the address and undefined-behaviour sanitizers, any read or write outside what the
// loader allocated, any leak on a failed load and any overflowing arithmetic ends the run.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <reel/records.h>
#include "fuzz/fuzz_input.h"
#include "tests/song/damaged_support.h"
#include "tests/support/memory_stream.h"

namespace {

// The file each run writes the input to, and its path; made in LLVMFuzzerInitialize.
int input_file = -1;
std::string input_path;

bool write_input_file(const uint8_t* data, size_t size) {
    return ftruncate(input_file, 0) == 0 && pwrite(input_file, data, size, 0) == static_cast<ssize_t>(size);
}

bool same_report(const SongLoadReport& a, const SongLoadReport& b) {
    return a.error == b.error && std::strcmp(a.reason, b.reason) == 0 && std::strcmp(a.warning, b.warning) == 0;
}

// What the SampleReader gives sample `sample_index` of instrument `instrument_index`: one byte
// value throughout, different for each sample.
uint8_t reader_byte(int32_t instrument_index, int32_t sample_index) {
    return static_cast<uint8_t>(1 + instrument_index * INSTRUMENT_SAMPLE_SLOTS + sample_index);
}

constexpr int64_t READER_BYTES_ALLOWED = int64_t{64} << 20;
int64_t reader_bytes = 0;

void read_samples(void* buffer, int32_t byte_count, int32_t bits, int32_t instrument_index, int32_t sample_index) {
    expect(byte_count > 0 && (bits == 8 || bits == 16), "sample reader asked for no bytes or a width not 8 or 16");
    // Cells name instruments 1..128 only; the loader keeps no more.
    expect(
        instrument_index >= 0 && instrument_index < 128 && sample_index >= 0 && sample_index < INSTRUMENT_SAMPLE_SLOTS,
        "sample reader asked for an instrument or sample that cannot be there");
    reader_bytes += byte_count;
    expect(reader_bytes <= READER_BYTES_ALLOWED, "sample reader asked for more than 64 MB");
    // The whole count, so that a buffer smaller than promised is an address-sanitizer report.
    std::memset(buffer, reader_byte(instrument_index, sample_index), static_cast<size_t>(byte_count));
}

// True when every sample's first frame is what read_samples gave it.
bool holds_reader_data(const Song& song) {
    for (int i = 0; i < song.instrument_count; ++i) {
        const Instrument& instrument = song.instruments[i];
        for (int j = 0; j < instrument.sample_count; ++j) {
            const Sample& sample = *instrument.samples[j];
            if (sample.length == 0) continue;
            const uint8_t byte = reader_byte(i, j);
            const int16_t first = sample.file_bits == 16 ? static_cast<int16_t>(byte | byte << 8)
                                                         : static_cast<int16_t>(static_cast<int8_t>(byte) * 256);
            if (sample.data[0] != first) return false;
        }
    }
    return true;
}

void expect_kept_promises(const Song* song) {
    if (!song) return;
    if (std::string problem = song_violation(*song); !problem.empty()) {
        std::fprintf(stderr, "loaded song breaks a promise: %s\n", problem.c_str());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    input_file = memfd_create("fuzz_loader input", 0);
    expect(input_file >= 0, "cannot make the input file");
    input_path = "/proc/self/fd/" + std::to_string(input_file);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SongLoadReport from_memory;
    SongPtr song(song_load_from_memory(data, size, &from_memory));
    SongLoadReport through_callbacks;
    use_memory_stream({data, data + size});
    SongPtr again(song_load_from_stream("fuzz.xm", nullptr, &through_callbacks));
    expect(write_input_file(data, size), "cannot write the input file");
    SongLoadReport from_file;
    SongPtr from_path(song_load_from_file(input_path.c_str(), &from_file));
    if ((song == nullptr) != (again == nullptr) || (song == nullptr) != (from_path == nullptr) ||
        !same_report(from_memory, through_callbacks) || !same_report(from_memory, from_file)) {
        std::fprintf(stderr, "memory, callbacks and file disagree: '%s' '%s' / '%s' '%s' / '%s' '%s'\n",
                     from_memory.reason, from_memory.warning, through_callbacks.reason, through_callbacks.warning,
                     from_file.reason, from_file.warning);
        std::abort();
    }
    expect_kept_promises(song.get());

    // Only for a module whose file holds all its sample data, so that the reader supplies no more
    // than the input's size: up to 64 MB for every input that claims large samples would cut the
    // loads a second a hundredfold.
    if (!song || from_memory.warning[0] != '\0') return 0;
    reader_bytes = 0;
    SongPtr read(song_load_from_stream("fuzz.xm", read_samples, nullptr));
    expect_kept_promises(read.get());
    expect(!read || holds_reader_data(*read), "a sample does not hold what the sample reader gave");
    return 0;
}
