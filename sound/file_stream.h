// Stream callbacks over files of the file system, for the tools: the name given to song_load is
// the path. The application itself reads its module from its resources instead.
#pragma once

#include <cstdint>

void* file_stream_open(const char* path);
void file_stream_close(void* handle);
int32_t file_stream_read(void* buffer, int32_t size, void* handle);
void file_stream_seek(void* handle, int32_t offset, int32_t mode);
int32_t file_stream_tell(void* handle);

// Registers the five functions above as the Sound system's stream callbacks.
void snd_use_file_streams();
