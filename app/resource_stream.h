// The module resource ("XM" / "TRACK") as a read-only in-memory stream: the five callbacks that
// the shell registers with snd_set_stream_callbacks, in this order.
//
// Every open stream has its own position over the same bytes. Reads past the end come back
// short, seeks stop at the end (and at the start). A missing resource gives an empty stream.
#pragma once

#include <cstdint>

struct ResourceStream {
    int32_t size;
    int32_t position;     // 0..size
    const uint8_t* data;  // the resource's bytes; read only, never freed
};

// Opens the TRACK resource whatever the name; null only when the record cannot be allocated.
void* res_open(const char* name);
void res_close(void* handle);
// Copies up to `count` bytes from the position; returns the number copied, 0 at the end.
int32_t res_read(void* buffer, int32_t count, void* handle);
// STREAM_SEEK_SET, STREAM_SEEK_CUR, or STREAM_SEEK_END (to the end; the offset is not applied);
// only the low 8 bits of the mode count, other modes leave the position.
void res_seek(void* handle, int32_t offset, int32_t mode);
int32_t res_tell(void* handle);
