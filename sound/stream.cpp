#include "sound/stream.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace reel {
namespace {

// The most a file that cannot seek (a pipe, a FIFO, a terminal) may hold: it is read into memory
// whole, and no module comes near this.
constexpr size_t MAX_UNSEEKABLE_BYTES = size_t(512) << 20;

// A stream over bytes in memory: reads past the end come back short, seeks stop at either end.
struct MemoryStream {
    const uint8_t* data;
    int32_t size;
    int32_t position;
    std::vector<uint8_t> owned;  // the bytes of a file read whole, which `data` then points into
};

void memory_close(void*, void* handle) { delete static_cast<MemoryStream*>(handle); }

int32_t memory_read(void*, void* handle, void* buffer, int32_t size) {
    auto* stream = static_cast<MemoryStream*>(handle);
    const int32_t count = std::clamp(size, 0, stream->size - stream->position);
    if (count > 0) std::memcpy(buffer, stream->data + stream->position, size_t(count));
    stream->position += count;
    return count;
}

void memory_seek(void*, void* handle, int32_t offset, int32_t mode) {
    auto* stream = static_cast<MemoryStream*>(handle);
    int64_t target = stream->position;
    if (mode == REEL_SEEK_SET) target = offset;
    if (mode == REEL_SEEK_CUR) target += offset;
    if (mode == REEL_SEEK_END) target = stream->size;
    stream->position = int32_t(std::clamp<int64_t>(target, 0, stream->size));
}

int32_t memory_tell(void*, void* handle) { return static_cast<MemoryStream*>(handle)->position; }

const reel_stream memory_callbacks{sizeof(reel_stream), nullptr,     memory_close, memory_read,
                                   memory_seek,         memory_tell, nullptr,      nullptr};

// A file, and the reason its first failed seek gave: every read after it fails with that reason,
// since the position it reads from is not the one the reader asked for.
struct FileStream {
    FILE* file;
    int seek_error;
};

// Paths are UTF-8 on every system; Windows' fopen would take them in the ANSI code page, which
// cannot name every file.
FILE* open_for_reading(const char* path) {
#ifdef _WIN32
    const int length = MultiByteToWideChar(CP_UTF8, 0, path, -1, nullptr, 0);
    const std::unique_ptr<wchar_t[]> wide(new (std::nothrow) wchar_t[size_t(length > 0 ? length : 1)]{});
    if (!wide) {
        errno = ENOMEM;
        return nullptr;
    }
    MultiByteToWideChar(CP_UTF8, 0, path, -1, wide.get(), length);
    return _wfopen(wide.get(), L"rb");
#else
    return std::fopen(path, "rb");
#endif
}

void* file_open(const char* path) {
    FILE* file = open_for_reading(path);
    if (!file) return nullptr;
    auto* stream = new (std::nothrow) FileStream{file, 0};
    if (!stream) {
        std::fclose(file);
        errno = ENOMEM;
    }
    return stream;
}

void file_close(void*, void* handle) {
    auto* stream = static_cast<FileStream*>(handle);
    std::fclose(stream->file);
    delete stream;
}

int32_t file_read(void*, void* handle, void* buffer, int32_t size) {
    auto* stream = static_cast<FileStream*>(handle);
    if (stream->seek_error != 0) {
        errno = stream->seek_error;
        return -1;
    }
    if (size <= 0) return 0;
    const size_t count = std::fread(buffer, 1, size_t(size), stream->file);
    return count < size_t(size) && std::ferror(stream->file) ? -1 : int32_t(count);
}

void file_seek(void*, void* handle, int32_t offset, int32_t mode) {
    auto* stream = static_cast<FileStream*>(handle);
    int result = 0;
    switch (mode & 0xFF) {
        case REEL_SEEK_SET: result = std::fseek(stream->file, offset, SEEK_SET); break;
        case REEL_SEEK_CUR: result = std::fseek(stream->file, offset, SEEK_CUR); break;
        // The end of the data, whatever the offset, as the application's resource stream does.
        case REEL_SEEK_END: result = std::fseek(stream->file, 0, SEEK_END); break;
        default: break;
    }
    if (result != 0 && stream->seek_error == 0) stream->seek_error = errno != 0 ? errno : EIO;
}

int32_t file_tell(void*, void* handle) {
    return int32_t(std::min<long>(std::ftell(static_cast<FileStream*>(handle)->file), INT32_MAX));
}

void* file_open_named(void*, const char* path) { return file_open(path); }

const reel_stream file_callbacks{sizeof(reel_stream), file_open_named, file_close, file_read,
                                 file_seek,           file_tell,       nullptr,    nullptr};

}  // namespace

bool stream_complete(const reel_stream* stream) {
    return stream && stream->size >= sizeof(reel_stream) && stream->open && stream->close && stream->read &&
           stream->seek && stream->tell;
}

StreamFile* stream_open(const reel_stream* stream, const char* name) {
    auto* file = new (std::nothrow) StreamFile{*stream, nullptr};
    if (!file) return nullptr;
    file->handle = stream->open(stream->user, name);
    if (!file->handle) {
        delete file;
        return nullptr;
    }
    return file;
}

StreamFile* stream_open_memory(const void* data, size_t size) {
    auto* stream = new (std::nothrow)
        MemoryStream{static_cast<const uint8_t*>(data), int32_t(std::min<size_t>(size, INT32_MAX)), 0, {}};
    auto* file = new (std::nothrow) StreamFile{memory_callbacks, stream};
    if (!stream || !file) {
        delete stream;
        delete file;
        return nullptr;
    }
    return file;
}

namespace {

// Reads the rest of `file` into `stream`'s own bytes; false, with errno saying why, when it cannot
// or when there are more than MAX_UNSEEKABLE_BYTES.
bool read_whole(FILE* file, MemoryStream* stream) {
    uint8_t chunk[65536];
    try {
        for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) != 0;) {
            if (stream->owned.size() + got > MAX_UNSEEKABLE_BYTES) {
                errno = EFBIG;
                return false;
            }
            stream->owned.insert(stream->owned.end(), chunk, chunk + got);
        }
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return false;
    }
    if (std::ferror(file)) {
        if (errno == 0) errno = EIO;
        return false;
    }
    stream->data = stream->owned.data();
    stream->size = int32_t(stream->owned.size());
    return true;
}

// A stream over the bytes of a file that cannot seek, read whole: the loader goes back and forth.
StreamFile* open_unseekable(FILE* file) {
    auto* stream = new (std::nothrow) MemoryStream{nullptr, 0, 0, {}};
    if (!stream) {
        errno = ENOMEM;
        return nullptr;
    }
    errno = 0;
    if (!read_whole(file, stream)) {
        delete stream;
        return nullptr;
    }
    auto* opened = new (std::nothrow) StreamFile{memory_callbacks, stream};
    if (!opened) {
        delete stream;
        errno = ENOMEM;
    }
    return opened;
}

}  // namespace

StreamFile* stream_open_file(const char* path) {
    void* handle = file_open(path);
    if (!handle) return nullptr;
    FILE* opened = static_cast<FileStream*>(handle)->file;
    if (lseek(fileno(opened), 0, SEEK_CUR) < 0) {
        StreamFile* file = open_unseekable(opened);
        const int reason = errno;
        file_close(nullptr, handle);
        errno = reason;
        return file;
    }
    auto* file = new (std::nothrow) StreamFile{file_callbacks, handle};
    if (!file) {
        file_close(nullptr, handle);
        errno = ENOMEM;
    }
    return file;
}

void stream_close(StreamFile* file) {
    if (!file) return;
    file->callbacks.close(file->callbacks.user, file->handle);
    delete file;
}

int32_t stream_read(void* buffer, int32_t size, StreamFile* file) {
    if (!file) return 0;
    return file->callbacks.read(file->callbacks.user, file->handle, buffer, size);
}

void stream_seek(StreamFile* file, int32_t offset, int32_t mode) {
    if (!file) return;
    file->callbacks.seek(file->callbacks.user, file->handle, offset, mode);
}

int32_t stream_tell(StreamFile* file) {
    if (!file) return 0;
    return file->callbacks.tell(file->callbacks.user, file->handle);
}

bool stream_read_sample(StreamFile* file, void* buffer, int32_t byte_count, int32_t bits, int32_t instrument_index,
                        int32_t sample_index) {
    if (!file || !file->callbacks.read_sample) return false;
    file->callbacks.read_sample(file->callbacks.user, buffer, byte_count, bits, instrument_index, sample_index);
    return true;
}

}  // namespace reel

const reel_stream* reel_file_stream() { return &reel::file_callbacks; }
