#include "tools/atomic_file/atomic_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

std::string directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The mode a plain fopen would have given the file (mkstemp makes it private).
mode_t default_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

bool AtomicFile::open(const std::string& path) {
    abandon();
    error_.clear();
    path_ = path;

    // Only a regular file is replaced: through a symbolic link the file it names, with its mode
    // and, where the system lets us, its owner; never a device, a FIFO or a folder.
    std::string target = path;
    struct stat existing {};
    const bool exists = stat(path.c_str(), &existing) == 0;
    if (exists) {
        if (!S_ISREG(existing.st_mode)) {
            errno = 0;
            return fail_because(S_ISDIR(existing.st_mode) ? "cannot replace: is a folder"
                                                          : "cannot replace: not a regular file");
        }
        if (access(path.c_str(), W_OK) != 0) return fail("cannot write");
        char* resolved = realpath(path.c_str(), nullptr);
        if (resolved == nullptr) return fail("cannot create");
        target = resolved;
        std::free(resolved);
    } else if (errno != ENOENT) {
        return fail("cannot create");
    } else {
        struct stat link {};
        if (lstat(path.c_str(), &link) == 0) return fail_because("cannot create: a symbolic link to nothing");
    }
    target_path_ = target;

    std::string name = directory_of(target) + "/." + name_of(target) + ".XXXXXX";
    const int descriptor = mkstemp(name.data());
    if (descriptor < 0) return fail("cannot create");
    temporary_path_ = std::move(name);  // no allocation: a throw here would lose the file
    file_ = fdopen(descriptor, "wb");
    if (file_ == nullptr) {
        ::close(descriptor);
        return fail("cannot create");
    }
    replaced_ = exists ? std::optional(existing) : std::nullopt;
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
    if (replaced_) {
        // Owner first: changing it clears those bits too, and the mode then restores them.
        // EPERM: a file of someone else's that we may write becomes ours, as only the superuser gives files away.
        if (fchown(descriptor, replaced_->st_uid, replaced_->st_gid) != 0 && errno != EPERM)
            return fail("cannot set the owner");
        if (fchmod(descriptor, replaced_->st_mode & 07777) != 0) return fail("cannot set the mode");
    } else if (fchmod(descriptor, default_file_mode()) != 0) {
        return fail("cannot set the mode");
    }
    if (fsync(descriptor) != 0) return fail("cannot write");
    FILE* file = file_;
    file_ = nullptr;
    if (std::fclose(file) != 0) return fail("cannot write");
    if (std::rename(temporary_path_.c_str(), target_path_.c_str()) != 0) return fail("cannot rename into place");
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
        std::remove(temporary_path_.c_str());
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
