// The calls on files that differ between Linux and Windows, for the tools' output. Names are
// UTF-8 on both. Each call that fails leaves the reason in errno (a Windows error mapped to the
// nearest errno value), so that messages read alike on both systems.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

enum class FileKind { regular, folder, character_device, fifo, other };

struct FileStatus {
    FileKind kind = FileKind::other;
    // Equal for two names of one file; `identified` false for a device or pipe that has none.
    bool identified = false;
    uint64_t volume = 0;
    uint64_t index = 0;
    // What a file that replaces this one gets back on Linux; Windows' replace keeps them itself.
    uint32_t owner = 0;
    uint32_t group = 0;
    uint32_t mode = 0;
};

bool same_file(const FileStatus& a, const FileStatus& b);

// What `path` names, through symbolic links; nothing when that cannot be told (errno ENOENT
// when nothing is there).
std::optional<FileStatus> status_of_path(const std::string& path);
// What the open file `descriptor` is.
std::optional<FileStatus> status_of_descriptor(int descriptor);
// For a `path` that names nothing: it is a symbolic link, to nothing.
bool is_dangling_link(const std::string& path);
// False when the file at `path` may not be written.
bool may_write(const std::string& path);
// The name of the file `path` names, its links followed; nothing when there is none.
std::optional<std::string> resolved_path(const std::string& path);

// Creates a new file named `prefix` and a few characters more, readable by its owner alone, that
// may be removed while open, and opens it for binary writing; its name goes to `name`.
FILE* create_unique_file(const std::string& prefix, std::string* name);
// Gives the open file the owner and mode of the one it replaces, or else those a plain create
// gives. Null when done, else what failed ("cannot set the owner", "cannot set the mode").
const char* keep_owner_and_mode(int descriptor, const std::optional<FileStatus>& replaced);
// Waits until the file's data is on disk.
bool sync_to_disk(int descriptor);
// Renames `from` to `to`, replacing a file there at once.
bool rename_over(const std::string& from, const std::string& to);
bool remove_file(const std::string& path);

// Opens a device or a pipe by name for writing.
int open_for_writing(const std::string& path);
// Writes go where the file ends, wherever its position stands.
bool appends(int descriptor);
// The position in an open file; -1 when it has none (a pipe, a terminal).
int64_t position_of(int descriptor);
// Writes `size` bytes at `offset`, leaving the file's position as it was.
bool write_at(int descriptor, const void* data, size_t size, int64_t offset);
// Bytes pass through the descriptor unchanged (Windows' C library turns "\n" into "\r\n" on
// standard output otherwise).
void set_binary(int descriptor);
