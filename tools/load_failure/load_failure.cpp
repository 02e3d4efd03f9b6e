/*
 * Works out why a module failed to load by reopening it. Open and read errors are reported from
 * errno; otherwise the first 17 bytes tell a non-XM file from a damaged one.
 */
#include "tools/load_failure/load_failure.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

std::string load_failure(const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (!file) return std::string("cannot open: ") + std::strerror(errno);
    char signature[17]{};
    size_t got = std::fread(signature, 1, sizeof signature, file);
    const bool unreadable = std::ferror(file);
    // errno is kept before fclose, which may change it.
    const int read_error = errno;
    std::fclose(file);
    if (unreadable) return std::string("cannot read: ") + std::strerror(read_error);
    if (got != sizeof signature || std::memcmp(signature, "Extended Module: ", sizeof signature) != 0) {
        return "not an XM module";
    }
    return "damaged or unsupported XM module";
}
