/*
 * Stream callbacks over C stdio files, opened read-only in binary mode, with each handle being the
 * FILE* that fopen returned; snd_use_file_streams installs all five as the Sound system's
 * callbacks.
 */
#include "sound/file_stream.h"

#include <cstdio>

#include "sound/stream.h"

void* file_stream_open(const char* path) {
    return std::fopen(path, "rb");
}

void file_stream_close(void* handle) {
    std::fclose(static_cast<FILE*>(handle));
}

// A size of zero or less reads nothing and returns 0; otherwise it returns the bytes fread got,
// fewer at end of file.
int32_t file_stream_read(void* buffer, int32_t size, void* handle) {
    if (size <= 0) return 0;
    return static_cast<int32_t>(std::fread(buffer, 1, static_cast<size_t>(size), static_cast<FILE*>(handle)));
}

void file_stream_seek(void* handle, int32_t offset, int32_t mode) {
    auto* file = static_cast<FILE*>(handle);
    // Only the low byte of mode picks the origin; any other value leaves the position where it
    // was.
    switch (mode & 0xFF) {
        case STREAM_SEEK_SET: std::fseek(file, offset, SEEK_SET); break;
        case STREAM_SEEK_CUR: std::fseek(file, offset, SEEK_CUR); break;
        // The end of the data, whatever the offset, as the resource stream does.
        case STREAM_SEEK_END: std::fseek(file, 0, SEEK_END); break;
        default: break;
    }
}

int32_t file_stream_tell(void* handle) {
    // ftell's -1 on failure comes back as -1.
    return static_cast<int32_t>(std::ftell(static_cast<FILE*>(handle)));
}

void snd_use_file_streams() {
    snd_set_stream_callbacks(file_stream_open, file_stream_close, file_stream_read, file_stream_seek,
                             file_stream_tell);
}
