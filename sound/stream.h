// The stream layer through which the loader reads: a StreamFile over the registered callbacks,
// over a block of memory, or over a file, all read the same way.
//
// The callbacks of a StreamFile run on the thread that loads.
#pragma once

#include <cstddef>
#include <cstdint>

#include <reel/reel.h>

struct StreamCallbacks {
    StreamOpen open;
    StreamClose close;
    StreamRead read;
    StreamSeek seek;
    StreamTell tell;
};

// One open handle and the callbacks that serve it.
struct StreamFile {
    const StreamCallbacks* callbacks;
    void* handle;
};

// The callbacks registered with snd_set_stream_callbacks.
extern StreamCallbacks stream_callbacks;

// Opens `name` through the registered callbacks; null when none are registered or the open fails.
StreamFile* stream_open(const char* name);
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
