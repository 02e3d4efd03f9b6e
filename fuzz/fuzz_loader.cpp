// libFuzzer target: one module loaded four times, then freed: from memory
// (reel_song_load_from_memory), through stream callbacks over the same bytes (reel_song_load with
// the tests' memory stream), from a file holding them (reel_song_load_from_file; a file in memory,
// as rewriting one on disk at every run waits for the disk), and, when the file holds all its
// sample data, through the callbacks with a sample source (reel_stream::read_sample) that
// supplies that data, its state reached through the stream's user pointer.
// The first three must come to the same result and report; every loaded Song must keep the
// promises the engine's indexing relies on, and the sample source's Song must hold its data. Under the address and
// undefined-behaviour sanitizers, any read or write outside what the loader allocated, any leak on a failed load and
// any overflowing arithmetic ends the run.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <reel/reel.h>
#include "fuzz/fuzz_input.h"
#include "records/records.h"
#include "tests/song/damaged_support.h"
#include "tests/support/memory_stream.h"

namespace {

using namespace reel;

// The file each run writes the input to, and its path; made in LLVMFuzzerInitialize.
int input_file = -1;
std::string input_path;

bool write_input_file(const uint8_t* data, size_t size) {
    return ftruncate(input_file, 0) == 0 && pwrite(input_file, data, size, 0) == static_cast<ssize_t>(size);
}

bool same_report(const reel_load_report& a, const reel_load_report& b) {
    return a.error == b.error && std::strcmp(a.reason, b.reason) == 0 && std::strcmp(a.warning, b.warning) == 0;
}

// What the sample source gives sample `sample_index` of instrument `instrument_index`: one byte
// value throughout, different for each sample.
uint8_t reader_byte(int32_t instrument_index, int32_t sample_index) {
    return static_cast<uint8_t>(1 + instrument_index * INSTRUMENT_SAMPLE_SLOTS + sample_index);
}

constexpr int64_t READER_BYTES_ALLOWED = int64_t{64} << 20;

// The sample source's own state, which its load hands it through the stream's user pointer.
struct SourceState {
    int64_t bytes_given = 0;
};

void read_samples(void* user, void* buffer, int32_t byte_count, int32_t bits, int32_t instrument_index,
                  int32_t sample_index) {
    expect(user != nullptr, "the sample source did not get the stream's user pointer");
    SourceState& source = *static_cast<SourceState*>(user);
    expect(byte_count > 0 && (bits == 8 || bits == 16), "sample reader asked for no bytes or a width not 8 or 16");
    // Cells name instruments 1..128 only; the loader keeps no more.
    expect(
        instrument_index >= 0 && instrument_index < 128 && sample_index >= 0 && sample_index < INSTRUMENT_SAMPLE_SLOTS,
        "sample reader asked for an instrument or sample that cannot be there");
    source.bytes_given += byte_count;
    expect(source.bytes_given <= READER_BYTES_ALLOWED, "sample reader asked for more than 64 MB");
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

void expect_kept_promises(const SongPtr& song) {
    if (!song) return;
    if (std::string problem = song_violation(records_of(song)); !problem.empty()) {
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
    reel_load_report from_memory;
    SongPtr song(reel_song_load_from_memory(data, size, &from_memory));
    reel_load_report through_callbacks;
    use_memory_stream({data, data + size});
    const reel_stream stream = memory_stream();
    SongPtr again(reel_song_load(&stream, "fuzz.xm", &through_callbacks));
    expect(write_input_file(data, size), "cannot write the input file");
    reel_load_report from_file;
    SongPtr from_path(reel_song_load_from_file(input_path.c_str(), &from_file));
    if ((song == nullptr) != (again == nullptr) || (song == nullptr) != (from_path == nullptr) ||
        !same_report(from_memory, through_callbacks) || !same_report(from_memory, from_file)) {
        std::fprintf(stderr, "memory, callbacks and file disagree: '%s' '%s' / '%s' '%s' / '%s' '%s'\n",
                     from_memory.reason, from_memory.warning, through_callbacks.reason, through_callbacks.warning,
                     from_file.reason, from_file.warning);
        std::abort();
    }
    expect_kept_promises(song);

    // Only for a module whose file holds all its sample data, so that the reader supplies no more
    // than the input's size: up to 64 MB for every input that claims large samples would cut the
    // loads a second a hundredfold.
    if (!song || from_memory.warning[0] != '\0') return 0;
    SourceState source;
    const reel_stream with_samples = memory_stream(read_samples, &source);
    SongPtr read(reel_song_load(&with_samples, "fuzz.xm", nullptr));
    expect_kept_promises(read);
    expect(!read || holds_reader_data(records_of(read)), "a sample does not hold what the sample source gave");
    return 0;
}
