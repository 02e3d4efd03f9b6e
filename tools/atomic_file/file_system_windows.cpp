/*
 * Implements the file calls of file_system.h with the Win32 API, converting each UTF-8 name to a
 * wide string and turning each Windows error into an errno value through errno_of. Status comes
 * from a handle opened with no access rights, which works for folders and follows links; the
 * read-only attribute stands in for a mode's write bits. Owner and mode are left alone, dangling
 * links are never reported and descriptors never append, so those steps of AtomicFile do nothing
 * here.
 */
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cerrno>

#include "tools/atomic_file/file_system.h"
#include "tools/cli/utf8_path.h"

namespace {

// The errno value nearest to a Windows error, as the C library maps its own calls' errors.
int errno_of(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_INVALID_NAME: return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_CURRENT_DIRECTORY: return EACCES;
        case ERROR_WRITE_PROTECT: return EROFS;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return ENOMEM;
        case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
        case ERROR_DIRECTORY: return ENOTDIR;
        case ERROR_NOT_SAME_DEVICE: return EXDEV;
        default: return EIO;
    }
}

// Returns false so that a caller can write `return call() || failed_with_windows_error();` and
// keep the Win32 result as its own.
bool failed_with_windows_error() {
    errno = errno_of(GetLastError());
    return false;
}

// Opened to be looked at, not read or written: a folder too, and through links.
HANDLE open_to_look_at(const std::string& path) {
    // Access 0 with FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open a folder as well as a file,
    // and full sharing keeps it from failing on a file another program holds open.
    return CreateFileW(wide_from_utf8(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

std::optional<FileStatus> status_of_handle(HANDLE handle) {
    FileStatus status;
    // Only disk files have an index and attributes; a console or pipe gets its kind with
    // `identified` left false.
    switch (GetFileType(handle)) {
        case FILE_TYPE_CHAR: status.kind = FileKind::character_device; return status;
        case FILE_TYPE_PIPE: status.kind = FileKind::fifo; return status;
        case FILE_TYPE_DISK: break;
        default: status.kind = FileKind::other; return status;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information)) {
        failed_with_windows_error();
        return std::nullopt;
    }
    status.kind = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::folder : FileKind::regular;
    status.identified = true;
    status.volume = information.dwVolumeSerialNumber;
    // The 64-bit index joins the two halves: high 1 and low 2 give 0x100000002.
    status.index = uint64_t(information.nFileIndexHigh) << 32 | information.nFileIndexLow;
    // The read-only attribute stands for the write permission Linux files have.
    status.mode = (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    return status;
}

// For the temporary files' names; several threads make them.
std::atomic<uint32_t> files_made{0};

}  // namespace

bool same_file(const FileStatus& a, const FileStatus& b) {
    return a.identified && b.identified && a.volume == b.volume && a.index == b.index;
}

std::optional<FileStatus> status_of_path(const std::string& path) {
    const HANDLE handle = open_to_look_at(path);
    if (handle == INVALID_HANDLE_VALUE) {
        failed_with_windows_error();
        return std::nullopt;
    }
    std::optional<FileStatus> status = status_of_handle(handle);
    CloseHandle(handle);
    return status;
}

std::optional<FileStatus> status_of_descriptor(int descriptor) {
    // The handle belongs to the C runtime's descriptor, so unlike in status_of_path it is not
    // closed here.
    const HANDLE handle = HANDLE(_get_osfhandle(descriptor));
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    return status_of_handle(handle);
}

// Windows' links are followed by every call here, and one that names nothing is not found.
bool is_dangling_link(const std::string&) { return false; }

bool may_write(const std::string& path) {
    const std::optional<FileStatus> status = status_of_path(path);
    if (!status) return false;
    // 0200 is set in 0666 and clear in 0444, so only a file marked read-only fails, with EACCES.
    if (!(status->mode & 0200)) {
        errno = EACCES;
        return false;
    }
    return true;
}

std::optional<std::string> resolved_path(const std::string& path) {
    const HANDLE handle = open_to_look_at(path);
    if (handle == INVALID_HANDLE_VALUE) {
        failed_with_windows_error();
        return std::nullopt;
    }
    std::wstring name(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(handle, name.data(), DWORD(name.size()), FILE_NAME_NORMALIZED);
    // When the buffer is too small the call returns the size it needs counting the terminating
    // null: a 300-character name first returns 301, the buffer grows to 301, and the second call
    // returns 300.
    if (length >= name.size()) {
        name.resize(length);
        length = GetFinalPathNameByHandleW(handle, name.data(), DWORD(name.size()), FILE_NAME_NORMALIZED);
    }
    // Zero means failure, and a size not below the buffer's means the name grew between the two
    // calls.
    if (length == 0 || length >= name.size()) {
        failed_with_windows_error();
        CloseHandle(handle);
        return std::nullopt;
    }
    CloseHandle(handle);
    name.resize(length);
    return utf8_from_wide(name);
}

FILE* create_unique_file(const std::string& prefix, std::string* name) {
    // Tried until a name is free: another program may have made the same one.
    constexpr int ATTEMPTS = 100;
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        // Mixes the process ID, a per-process counter and the tick count, so that threads and
        // processes making names at once rarely pick the same eight hex digits.
        const uint32_t number = GetCurrentProcessId() * 2654435761u ^ (files_made++ * 40503u) ^ GetTickCount();
        char suffix[9];
        std::snprintf(suffix, sizeof suffix, "%08x", unsigned(number));
        std::string candidate = prefix + suffix;
        // Shared for deletion: a stop signal's handler removes it while it is open.
        const HANDLE handle =
            CreateFileW(wide_from_utf8(candidate).c_str(), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            // Only a name already taken leads to another attempt; any other error ends the search
            // at once.
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            failed_with_windows_error();
            return nullptr;
        }
        *name = std::move(candidate);
        // From here the handle belongs to the descriptor, and after _fdopen to the stream, so each
        // failure path closes only the one that owns it.
        const int descriptor = _open_osfhandle(intptr_t(handle), _O_BINARY | _O_WRONLY);
        if (descriptor < 0) {
            CloseHandle(handle);
        } else if (FILE* file = _fdopen(descriptor, "wb")) {
            return file;
        } else {
            _close(descriptor);
        }
        // Closing and deleting may change errno, so the reason the descriptor or stream could not
        // be made is kept for the caller.
        const int reason = errno;
        remove_file(*name);
        name->clear();
        errno = reason;
        return nullptr;
    }
    errno = EEXIST;
    return nullptr;
}

const char* keep_owner_and_mode(int, const std::optional<FileStatus>&) { return nullptr; }

bool sync_to_disk(int descriptor) { return _commit(descriptor) == 0; }

bool rename_over(const std::string& from, const std::string& to) {
    // MOVEFILE_REPLACE_EXISTING lets the move replace the file at `to`, and MOVEFILE_WRITE_THROUGH
    // returns only once the move has reached the disk.
    return MoveFileExW(wide_from_utf8(from).c_str(), wide_from_utf8(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ||
           failed_with_windows_error();
}

bool remove_file(const std::string& path) {
    return DeleteFileW(wide_from_utf8(path).c_str()) || failed_with_windows_error();
}

int open_for_writing(const std::string& path) {
    return _wopen(wide_from_utf8(path).c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
}

bool appends(int) { return false; }

int64_t position_of(int descriptor) {
    // Only disk files have a position; a pipe or console reports -1, as a failed lseek does on
    // Linux.
    if (GetFileType(HANDLE(_get_osfhandle(descriptor))) != FILE_TYPE_DISK) return -1;
    return _lseeki64(descriptor, 0, SEEK_CUR);
}

bool write_at(int descriptor, const void* data, size_t size, int64_t offset) {
    const int64_t position = _lseeki64(descriptor, 0, SEEK_CUR);
    // The position is saved, the write made at `offset`, and the position put back, each step
    // having to succeed for a true result.
    return position >= 0 && _lseeki64(descriptor, offset, SEEK_SET) == offset &&
           _write(descriptor, data, unsigned(size)) == int(size) &&
           _lseeki64(descriptor, position, SEEK_SET) == position;
}

void set_binary(int descriptor) { _setmode(descriptor, _O_BINARY); }
