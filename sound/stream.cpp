#include "sound/stream.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

StreamCallbacks stream_callbacks{};

namespace {

// A stream over bytes in memory: reads past the end come back short, seeks stop at either end.
struct MemoryStream {
    const uint8_t* data;
    int32_t size;
    int32_t position;
};

void memory_close(void* handle) { delete static_cast<MemoryStream*>(handle); }

int32_t memory_read(void* buffer, int32_t size, void* handle) {
    auto* stream = static_cast<MemoryStream*>(handle);
    const int32_t count = std::clamp(size, 0, stream->size - stream->position);
    if (count > 0) std::memcpy(buffer, stream->data + stream->position, size_t(count));
    stream->position += count;
    return count;
}

void memory_seek(void* handle, int32_t offset, int32_t mode) {
    auto* stream = static_cast<MemoryStream*>(handle);
    int64_t target = stream->position;
    if (mode == STREAM_SEEK_SET) target = offset;
    if (mode == STREAM_SEEK_CUR) target += offset;
    if (mode == STREAM_SEEK_END) target = stream->size;
    stream->position = int32_t(std::clamp<int64_t>(target, 0, stream->size));
}

int32_t memory_tell(void* handle) { return static_cast<MemoryStream*>(handle)->position; }

const StreamCallbacks memory_callbacks{nullptr, memory_close, memory_read, memory_seek, memory_tell};

void* file_open(const char* path) { return std::fopen(path, "rb"); }

void file_close(void* handle) { std::fclose(static_cast<FILE*>(handle)); }

int32_t file_read(void* buffer, int32_t size, void* handle) {
    if (size <= 0) return 0;
    auto* file = static_cast<FILE*>(handle);
    const size_t count = std::fread(buffer, 1, size_t(size), file);
    return count < size_t(size) && std::ferror(file) ? -1 : int32_t(count);
}

void file_seek(void* handle, int32_t offset, int32_t mode) {
    auto* file = static_cast<FILE*>(handle);
    switch (mode & 0xFF) {
        case STREAM_SEEK_SET: std::fseek(file, offset, SEEK_SET); break;
        case STREAM_SEEK_CUR: std::fseek(file, offset, SEEK_CUR); break;
        // The end of the data, whatever the offset, as the application's resource stream does.
        case STREAM_SEEK_END: std::fseek(file, 0, SEEK_END); break;
        default: break;
    }
}

int32_t file_tell(void* handle) { return int32_t(std::min<long>(std::ftell(static_cast<FILE*>(handle)), INT32_MAX)); }

const StreamCallbacks file_callbacks{nullptr, file_close, file_read, file_seek, file_tell};

}  // namespace

void snd_set_stream_callbacks(StreamOpen open, StreamClose close, StreamRead read, StreamSeek seek, StreamTell tell) {
    if (open && close && read && seek && tell) {
        stream_callbacks = {open, close, read, seek, tell};
    } else {
        stream_callbacks = {};
    }
}

void snd_use_file_streams() { snd_set_stream_callbacks(file_open, file_close, file_read, file_seek, file_tell); }

bool snd_stream_callbacks_registered() {
    return stream_callbacks.open && stream_callbacks.close && stream_callbacks.read && stream_callbacks.seek &&
           stream_callbacks.tell;
}

StreamFile* stream_open(const char* name) {
    // Without a registration there is nothing to open through.
    if (!snd_stream_callbacks_registered()) return nullptr;
    auto* file = new (std::nothrow) StreamFile{&stream_callbacks, nullptr};
    if (!file) return nullptr;
    file->handle = stream_callbacks.open(name);
    if (!file->handle) {
        delete file;
        return nullptr;
    }
    return file;
}

StreamFile* stream_open_memory(const void* data, size_t size) {
    auto* stream = new (std::nothrow)
        MemoryStream{static_cast<const uint8_t*>(data), int32_t(std::min<size_t>(size, INT32_MAX)), 0};
    auto* file = new (std::nothrow) StreamFile{&memory_callbacks, stream};
    if (!stream || !file) {
        delete stream;
        delete file;
        return nullptr;
    }
    return file;
}

StreamFile* stream_open_file(const char* path) {
    void* handle = file_open(path);
    if (!handle) return nullptr;
    auto* file = new (std::nothrow) StreamFile{&file_callbacks, handle};
    if (!file) {
        file_close(handle);
        errno = ENOMEM;
    }
    return file;
}

void stream_close(StreamFile* file) {
    if (!file) return;
    file->callbacks->close(file->handle);
    delete file;
}

int32_t stream_read(void* buffer, int32_t size, StreamFile* file) {
    if (!file) return 0;
    return file->callbacks->read(buffer, size, file->handle);
}

void stream_seek(StreamFile* file, int32_t offset, int32_t mode) {
    if (!file) return;
    file->callbacks->seek(file->handle, offset, mode);
}

int32_t stream_tell(StreamFile* file) {
    if (!file) return 0;
    return file->callbacks->tell(file->handle);
}
