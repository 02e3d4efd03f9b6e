// The registered stream callbacks through which modules are read, and the per-load StreamFile.
//
// The application registers five functions (open, close, read, seek, tell); the loader reads only
// through the stream_ operations below. Callbacks run on the thread that calls song_load.
#pragma once

#include <cstdint>

constexpr int32_t STREAM_SEEK_SET = 0;
constexpr int32_t STREAM_SEEK_CUR = 1;
constexpr int32_t STREAM_SEEK_END = 2;

using StreamOpen = void* (*)(const char* name);
using StreamClose = void (*)(void* handle);
using StreamRead = int32_t (*)(void* buffer, int32_t size, void* handle);
using StreamSeek = void (*)(void* handle, int32_t offset, int32_t mode);
using StreamTell = int32_t (*)(void* handle);

struct StreamCallbacks {
    StreamOpen open;
    StreamClose close;
    StreamRead read;
    StreamSeek seek;
    StreamTell tell;
};

struct StreamFile {
    void* handle;
};

extern StreamCallbacks stream_callbacks;

// Stores all five when none is null; otherwise clears all five.
void snd_set_stream_callbacks(StreamOpen open, StreamClose close, StreamRead read, StreamSeek seek,
                              StreamTell tell);
// True when all five callbacks are registered.
bool snd_stream_callbacks_registered();

StreamFile* stream_open(const char* name);
void stream_close(StreamFile* file);
int32_t stream_read(void* buffer, int32_t size, StreamFile* file);
void stream_seek(StreamFile* file, int32_t offset, int32_t mode);
int32_t stream_tell(StreamFile* file);
