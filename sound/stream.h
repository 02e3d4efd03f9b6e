// The stream layer through which the loader reads: a StreamFile over the caller's callbacks,
// over a block of memory, or over a file, all read the same way.
//
// The callbacks of a StreamFile run on the thread that loads.
#pragma once

#include <cstddef>
#include <cstdint>

#include <reel/reel.h>

namespace reel {

// One open handle and the callbacks that serve it (a copy of the caller's, so that it may go).
struct StreamFile {
    reel_stream callbacks;
    void* handle;
};

// True when `stream` is a record this library can read with all five callbacks.
bool stream_complete(const reel_stream* stream);
// Opens `name` through `stream` (complete); null when the open fails or there is no memory.
StreamFile* stream_open(const reel_stream* stream, const char* name);
// Opens a stream over `size` bytes at `data`, which must outlive it; positions stop at INT32_MAX.
StreamFile* stream_open_memory(const void* data, size_t size);
// Opens the file at `path` for reading; null, with errno saying why, when it cannot be opened.
// A file that cannot seek (a pipe, a FIFO) is read into memory whole, up to 512 MiB (EFBIG
// beyond). A read error returns -1, and so does every read after a seek that failed.
StreamFile* stream_open_file(const char* path);

// Closes through the file's own callbacks; null is accepted. The other operations do nothing
// (or return 0) for null.
void stream_close(StreamFile* file);
int32_t stream_read(void* buffer, int32_t size, StreamFile* file);
void stream_seek(StreamFile* file, int32_t offset, int32_t mode);
int32_t stream_tell(StreamFile* file);
// Fills `byte_count` bytes of sample data from the stream's sample source; false when it has none.
bool stream_read_sample(StreamFile* file, void* buffer, int32_t byte_count, int32_t bits, int32_t instrument_index,
                        int32_t sample_index);

}  // namespace reel
