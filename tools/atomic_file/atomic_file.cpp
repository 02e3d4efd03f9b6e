#include "tools/atomic_file/atomic_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

    std::string name = directory_of(path) + "/." + name_of(path) + ".XXXXXX";
    const int descriptor = mkstemp(name.data());
    if (descriptor < 0) return fail("cannot create");
    temporary_path_ = name;
    file_ = fdopen(descriptor, "wb");
    if (file_ == nullptr) {
        ::close(descriptor);
        return fail("cannot create");
    }
    if (fchmod(descriptor, default_file_mode()) != 0) return fail("cannot create");
    // Large writes: renders append a few kilobytes at a time, and one system call per block
    // would cost more than the mixing of a short module.
    if (std::setvbuf(file_, buffer_.get(), _IOFBF, BUFFER_BYTES) != 0) return fail("cannot create");
    return true;
}

bool AtomicFile::commit() {
    if (file_ == nullptr) return false;
    // A full disk may only show when the data reaches it.
    if (std::fflush(file_) != 0 || fsync(fileno(file_)) != 0) return fail("cannot write");
    FILE* file = file_;
    file_ = nullptr;
    if (std::fclose(file) != 0) return fail("cannot write");
    if (std::rename(temporary_path_.c_str(), path_.c_str()) != 0) return fail("cannot rename into place");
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
