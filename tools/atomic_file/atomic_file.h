// A file that appears under its name only when it is complete, for the tools' output.
//
// It is written under a hidden temporary name in the destination's directory; commit() flushes it
// to disk and renames it into place. On any failure, on abandon() and on destruction before
// commit() the temporary file is removed, so nothing is left behind. Every failure leaves a
// one-line reason, "PATH: what: the system's reason", in error().
//
//     AtomicFile file;
//     if (!file.write_whole("out.png", [&](FILE* stream) { return write_png(stream); }))
//         report(file.error());
//
// or, for a file written piece by piece, open(), stream(), then commit() or fail().
//
// Not thread-safe; one file at a time.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tools/atomic_file/file_system.h"

class AtomicFile {
public:
    AtomicFile() = default;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile() { abandon(); }

    // Creates the temporary file next to `path` (next to the file it names, for a symbolic link),
    // readable by its owner alone until commit() gives it the owner and mode of the regular file
    // it will replace, or else the mode a plain create would give it. False ("cannot create") when it cannot be created
    // there; also ("cannot replace") when `path` is something other than a regular file, and ("cannot write") when it
    // is one we may not write (on Windows, one marked read-only). On Windows the file takes the
    // permissions its folder gives new files, and a stop signal may remove it while it is open.
    bool open(const std::string& path);
    // The open temporary file, else null.
    FILE* stream() const { return file_; }
    // Flushes the file, sets its owner and mode, syncs it to disk and renames it to the path given
    // to open(). False ("cannot write", "cannot set the owner", "cannot set the mode", "cannot
    // rename into place") when any of that fails; the temporary file is then gone.
    bool commit();
    // Closes and removes the temporary file. Harmless when nothing is open.
    void abandon();
    // open(), `write` (false when it could not write all), commit(): the whole file or nothing.
    bool write_whole(const std::string& path, const std::function<bool(FILE*)>& write);

    // Notes "PATH: what: " and the reason errno gives (EIO when it gives none), abandons the file
    // and returns false.
    bool fail(const char* what);
    // Notes "PATH: reason", abandons the file and returns false.
    bool fail_because(const std::string& reason);

    const std::string& error() const { return error_; }
    // The temporary file's name while one is open, else empty.
    const std::string& temporary_path() const { return temporary_path_; }

    // The write buffer's size; other streams of rendered frames are buffered alike.
    static constexpr size_t BUFFER_BYTES = 256 * 1024;

private:
    std::unique_ptr<char[]> buffer_ = std::make_unique_for_overwrite<char[]>(BUFFER_BYTES);
    FILE* file_ = nullptr;
    std::string path_;         // as given, for messages
    std::string target_path_;  // what the rename replaces
    std::string temporary_path_;
    std::optional<FileStatus> replaced_;  // the file replaced, whose owner and mode commit() gives the new one
    std::string error_;
};
