/*
 * Implements the file calls of file_system.h on POSIX systems, each a thin wrapper over one or two
 * system calls that leaves errno as the system set it. Status queries turn a struct stat into the
 * shared FileStatus. A temporary file comes from mkstemp and fdopen, and keep_owner_and_mode later
 * gives it the replaced file's owner and permission bits, or the mode the umask gives a new file.
 * set_binary does nothing, as these streams never translate bytes.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "tools/atomic_file/file_system.h"

namespace {

FileStatus status_from(const struct stat& status) {
    FileStatus result;
    result.kind = S_ISREG(status.st_mode)    ? FileKind::regular
                  : S_ISDIR(status.st_mode)  ? FileKind::folder
                  : S_ISCHR(status.st_mode)  ? FileKind::character_device
                  : S_ISFIFO(status.st_mode) ? FileKind::fifo
                                             : FileKind::other;
    // Every stat result carries a device and an inode, so a status built here is always
    // identified.
    result.identified = true;
    result.volume = uint64_t(status.st_dev);
    result.index = uint64_t(status.st_ino);
    result.owner = uint32_t(status.st_uid);
    result.group = uint32_t(status.st_gid);
    result.mode = uint32_t(status.st_mode);
    return result;
}

// The mode a plain fopen would have given the file (mkstemp makes it private).
mode_t default_file_mode() {
    // The umask can only be read by setting it, so it is set to 0 and put straight back; with a
    // mask of 022 the result is 0666 & ~022 = 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

bool same_file(const FileStatus& a, const FileStatus& b) {
    return a.identified && b.identified && a.volume == b.volume && a.index == b.index;
}

std::optional<FileStatus> status_of_path(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return std::nullopt;
    return status_from(status);
}

std::optional<FileStatus> status_of_descriptor(int descriptor) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0) return std::nullopt;
    return status_from(status);
}

bool is_dangling_link(const std::string& path) {
    struct stat link {};
    // Reached after stat failed with ENOENT: lstat does not follow the last link, so finding
    // something here means a symbolic link whose target is missing.
    return lstat(path.c_str(), &link) == 0;
}

bool may_write(const std::string& path) { return access(path.c_str(), W_OK) == 0; }

std::optional<std::string> resolved_path(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return std::nullopt;
    std::string name = resolved;
    std::free(resolved);
    return name;
}

FILE* create_unique_file(const std::string& prefix, std::string* name) {
    std::string pattern = prefix + "XXXXXX";
    const int descriptor = mkstemp(pattern.data());
    if (descriptor < 0) return nullptr;
    *name = std::move(pattern);  // no allocation: a throw here would lose the file
    FILE* file = fdopen(descriptor, "wb");
    if (file == nullptr) {
        // close and remove may overwrite errno, so the reason fdopen failed is kept and restored
        // for the caller's message.
        const int reason = errno;
        ::close(descriptor);
        std::remove(name->c_str());
        name->clear();
        errno = reason;
    }
    return file;
}

const char* keep_owner_and_mode(int descriptor, const std::optional<FileStatus>& replaced) {
    if (replaced) {
        // Owner first: changing it clears the set-user-ID and set-group-ID bits, and the mode
        // then restores them. EPERM: a file of someone else's that we may write becomes ours, as
        // only the superuser gives files away.
        if (fchown(descriptor, replaced->owner, replaced->group) != 0 && errno != EPERM) return "cannot set the owner";
        // The mask keeps the permission, set-ID and sticky bits and drops the file-type bits of
        // st_mode, so 0100755 becomes 0755.
        if (fchmod(descriptor, replaced->mode & 07777) != 0) return "cannot set the mode";
    } else if (fchmod(descriptor, default_file_mode()) != 0) {
        return "cannot set the mode";
    }
    return nullptr;
}

bool sync_to_disk(int descriptor) { return fsync(descriptor) == 0; }

bool rename_over(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

bool remove_file(const std::string& path) { return std::remove(path.c_str()) == 0; }

int open_for_writing(const std::string& path) { return ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC); }

bool appends(int descriptor) {
    const int flags = fcntl(descriptor, F_GETFL);
    return flags < 0 || (flags & O_APPEND);
}

// lseek fails on a pipe or terminal and returns -1, which passes through as "no position".
int64_t position_of(int descriptor) { return int64_t(lseek(descriptor, 0, SEEK_CUR)); }

bool write_at(int descriptor, const void* data, size_t size, int64_t offset) {
    // A short write counts as a failure, since pwrite may write fewer bytes than asked.
    return pwrite(descriptor, data, size, off_t(offset)) == ssize_t(size);
}

void set_binary(int) {}
