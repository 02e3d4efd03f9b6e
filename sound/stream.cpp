#include "sound/stream.h"

StreamCallbacks stream_callbacks{};

void snd_set_stream_callbacks(StreamOpen open, StreamClose close, StreamRead read, StreamSeek seek,
                              StreamTell tell) {
    if (open && close && read && seek && tell) {
        stream_callbacks = {open, close, read, seek, tell};
    } else {
        stream_callbacks = {};
    }
}

bool snd_stream_callbacks_registered() {
    return stream_callbacks.open && stream_callbacks.close && stream_callbacks.read &&
           stream_callbacks.seek && stream_callbacks.tell;
}

StreamFile* stream_open(const char* name) {
    // Without a registration there is nothing to open through.
    if (!snd_stream_callbacks_registered()) return nullptr;
    auto* file = new StreamFile{};
    file->handle = stream_callbacks.open(name);
    if (!file->handle) {
        delete file;
        return nullptr;
    }
    return file;
}

void stream_close(StreamFile* file) {
    if (!file) return;
    stream_callbacks.close(file->handle);
    delete file;
}

int32_t stream_read(void* buffer, int32_t size, StreamFile* file) {
    if (!file) return 0;
    return stream_callbacks.read(buffer, size, file->handle);
}

void stream_seek(StreamFile* file, int32_t offset, int32_t mode) {
    if (!file) return;
    stream_callbacks.seek(file->handle, offset, mode);
}

int32_t stream_tell(StreamFile* file) {
    if (!file) return 0;
    return stream_callbacks.tell(file->handle);
}
