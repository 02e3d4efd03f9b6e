#include "tests/support/memory_stream.h"

#include "app/resource_stream.h"
#include "sound/stream.h"

namespace {

std::vector<uint8_t> stream_bytes;
int open_count = 0;
int close_count = 0;

// The resource stream's record and callbacks serve any byte buffer.
void* memory_open(const char*) {
    ++open_count;
    return new ResourceStream{static_cast<int32_t>(stream_bytes.size()), 0, stream_bytes.data()};
}

void memory_close(void* handle) {
    ++close_count;
    res_close(handle);
}

}  // namespace

void use_memory_stream(std::vector<uint8_t> bytes) {
    stream_bytes = std::move(bytes);
    open_count = close_count = 0;
    snd_set_stream_callbacks(memory_open, memory_close, res_read, res_seek, res_tell);
}

int memory_stream_open_count() { return open_count; }

int memory_stream_close_count() { return close_count; }

SongPtr load_song_from_memory(std::vector<uint8_t> bytes, SampleReader sample_reader) {
    use_memory_stream(std::move(bytes));
    return SongPtr(song_load("memory.xm", sample_reader));
}

SongPtr load_module(const XmModule& module, SampleReader sample_reader) {
    return load_song_from_memory(write_xm(module), sample_reader);
}
