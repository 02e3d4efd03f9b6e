/*
 * Implements reel_stream callbacks over one byte buffer held for the whole process. Each open
 * makes a new ResourceStream over that buffer, and reads, seeks and tells are passed on to the
 * res_* functions. Opens and closes are counted so tests can check them. use_memory_stream must
 * set the bytes before a load, which load_song_from_memory does.
 */
#include "tests/support/memory_stream.h"

#include "app/resource_stream.h"

namespace {

// Every open handle points into this vector's data, so it must not be replaced while a handle is
// still open.
std::vector<uint8_t> stream_bytes;
int open_count = 0;
int close_count = 0;

// The resource stream's record and callbacks serve any byte buffer.
void* memory_open(void*, const char*) {
    ++open_count;
    // Each open covers the whole buffer and starts at its beginning, independent of any other open
    // handle.
    return new ResourceStream{static_cast<int32_t>(stream_bytes.size()), 0, stream_bytes.data()};
}

void memory_close(void*, void* handle) {
    ++close_count;
    res_close(handle);
}

int32_t memory_read(void*, void* handle, void* buffer, int32_t count) { return res_read(buffer, count, handle); }

void memory_seek(void*, void* handle, int32_t offset, int32_t mode) { res_seek(handle, offset, mode); }

int32_t memory_tell(void*, void* handle) { return res_tell(handle); }

}  // namespace

void use_memory_stream(std::vector<uint8_t> bytes) {
    stream_bytes = std::move(bytes);
    // The counts are reset with the bytes, so a test sees only the opens and closes of its own
    // load.
    open_count = close_count = 0;
}

reel_stream memory_stream(SampleSource read_sample, void* user) {
    return reel_stream{sizeof(reel_stream), memory_open, memory_close, memory_read, memory_seek, memory_tell,
                       read_sample, user};
}

int memory_stream_open_count() { return open_count; }

int memory_stream_close_count() { return close_count; }

SongPtr load_song_from_memory(std::vector<uint8_t> bytes, SampleSource read_sample, void* user) {
    use_memory_stream(std::move(bytes));
    const reel_stream stream = memory_stream(read_sample, user);
    return SongPtr(reel_song_load(&stream, "memory.xm", nullptr));
}

SongPtr load_module(const XmModule& module, SampleSource read_sample, void* user) {
    return load_song_from_memory(write_xm(module), read_sample, user);
}
