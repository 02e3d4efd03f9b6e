#include "tools/atomic_file/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "tools/atomic_file/file_system.h"

namespace {

#ifdef _WIN32
constexpr char SEPARATORS[] = "/\\";
constexpr char SEPARATOR = '\\';  // the only one a resolved name (beginning \\?\) takes
#else
constexpr char SEPARATORS[] = "/";
constexpr char SEPARATOR = '/';
#endif

std::string directory_of(const std::string& path) {
    const size_t slash = path.find_last_of(SEPARATORS);
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string(1, SEPARATOR) : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const size_t slash = path.find_last_of(SEPARATORS);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool AtomicFile::open(const std::string& path) {
    abandon();
    error_.clear();
    path_ = path;

    // Only a regular file is replaced: through a symbolic link the file it names, with its mode
    // and, where the system lets us, its owner; never a device, a FIFO or a folder.
    std::string target = path;
    const std::optional<FileStatus> existing = status_of_path(path);
    if (existing) {
        if (existing->kind != FileKind::regular) {
            errno = 0;
            return fail_because(existing->kind == FileKind::folder ? "cannot replace: is a folder"
                                                                   : "cannot replace: not a regular file");
        }
        if (!may_write(path)) return fail("cannot write");
        std::optional<std::string> resolved = resolved_path(path);
        if (!resolved) return fail("cannot create");
        target = std::move(*resolved);
    } else if (errno != ENOENT) {
        return fail("cannot create");
    } else if (is_dangling_link(path)) {
        return fail_because("cannot create: a symbolic link to nothing");
    }
    target_path_ = target;

    file_ = create_unique_file(directory_of(target) + SEPARATOR + "." + name_of(target) + ".", &temporary_path_);
    if (file_ == nullptr) return fail("cannot create");
    replaced_ = existing;
    // Large writes: renders append a few kilobytes at a time, and one system call per block
    // would cost more than the mixing of a short module.
    if (std::setvbuf(file_, buffer_.get(), _IOFBF, BUFFER_BYTES) != 0) return fail("cannot create");
    return true;
}

bool AtomicFile::commit() {
    if (file_ == nullptr) return false;
    // A full disk may only show when the data reaches it.
    if (std::fflush(file_) != 0) return fail("cannot write");
    // The owner and mode after the data: a write clears the set-user-ID and set-group-ID bits.
    const int descriptor = fileno(file_);
    if (const char* failed = keep_owner_and_mode(descriptor, replaced_)) return fail(failed);
    if (!sync_to_disk(descriptor)) return fail("cannot write");
    FILE* file = file_;
    file_ = nullptr;
    if (std::fclose(file) != 0) return fail("cannot write");
    if (!rename_over(temporary_path_, target_path_)) return fail("cannot rename into place");
    temporary_path_.clear();
    return true;
}

bool AtomicFile::write_whole(const std::string& path, const std::function<bool(FILE*)>& write) {
    if (!open(path)) return false;
    errno = 0;  // what `write` leaves here is the reason it failed
    return write(file_) ? commit() : fail("cannot write");
}

void AtomicFile::abandon() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temporary_path_.empty()) {
        remove_file(temporary_path_);
        temporary_path_.clear();
    }
}

bool AtomicFile::fail(const char* what) {
    return fail_because(std::string(what) + ": " + std::strerror(errno != 0 ? errno : EIO));
}

bool AtomicFile::fail_because(const std::string& reason) {
    error_ = path_ + ": " + reason;
    abandon();
    return false;
}
