/*
 * Serves the embedded module resource to the Sound system as a stream, each open handle a fresh
 * record with its own position over the shared, never-copied bytes.
 */
#include "app/resource_stream.h"

#include <reel/classic.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/resources.h"

void* res_open(const char*) {
    auto* stream = new (std::nothrow) ResourceStream{};
    if (!stream) return nullptr;
    // When the resource is missing, the value-initialised size and position stay 0 and every read
    // returns 0.
    if (const EmbeddedResource* resource = platform::find_resource("XM", "TRACK", 0)) {
        stream->data = resource->data;
        stream->size = static_cast<int32_t>(resource->size);
    }
    return stream;
}

void res_close(void* handle) { delete static_cast<ResourceStream*>(handle); }

int32_t res_read(void* buffer, int32_t count, void* handle) {
    auto* stream = static_cast<ResourceStream*>(handle);
    // A negative count copies nothing rather than a huge unsigned amount.
    int32_t n = std::clamp(count, 0, stream->size - stream->position);
    if (n > 0) std::memcpy(buffer, stream->data + stream->position, static_cast<size_t>(n));
    stream->position += n;
    return n;
}

void res_seek(void* handle, int32_t offset, int32_t mode) {
    auto* stream = static_cast<ResourceStream*>(handle);
    int64_t position = stream->position;
    switch (mode & 0xFF) {
        case STREAM_SEEK_SET: position = offset; break;
        case STREAM_SEEK_CUR: position += offset; break;
        // The offset is ignored here.
        case STREAM_SEEK_END: position = stream->size; break;
        default: break;
    }
    // Clamped at 0 as well as at the end, so no read ever copies from before the data.
    stream->position = static_cast<int32_t>(std::clamp<int64_t>(position, 0, stream->size));
}

int32_t res_tell(void* handle) { return static_cast<ResourceStream*>(handle)->position; }
