// make-song: composes the intro's music and writes it as an XM module. The instruments are
// synthesised with fixed seeds, so every run writes the same bytes.
#include <reel/version.h>

#include <cstdio>
#include <string>

#include "tools/atomic_file/atomic_file.h"
#include "tools/make_song/score.h"
#include "tools/xm_writer/xm_writer.h"

namespace {

constexpr char USAGE[] =
    "usage: make-song OUTPUT.xm\n"
    "Composes the intro's song (synthesised instruments, 12 channels) and writes it as an\n"
    "Extended Module to OUTPUT.xm.\n"
    "Exit status: 0 written, 1 the file cannot be written, 2 bad usage.\n";

// Writes `bytes` to `path` whole or not at all; says why on failure.
bool write_file(const char* path, const std::vector<uint8_t>& bytes) {
    AtomicFile file;
    const bool written = file.write_whole(path, [&](FILE* stream) {
        return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
    });
    if (!written) std::fprintf(stderr, "make-song: %s\n", file.error().c_str());
    return written;
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = nullptr;
    for (int k = 1; k < argc; ++k) {
        const std::string argument = argv[k];
        if (argument == "--version") {
            std::printf("make-song %s\n", REEL_VERSION_STRING);
            return 0;
        }
        if (argument == "--help" || argument == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (!argument.empty() && argument[0] == '-') {
            std::fprintf(stderr, "make-song: unknown option %s\n%s", argv[k], USAGE);
            return 2;
        }
        if (path) {
            std::fprintf(stderr, "make-song: more than one output given\n%s", USAGE);
            return 2;
        }
        path = argv[k];
    }
    if (!path) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    return write_file(path, write_xm(make_song())) ? 0 : 1;
}
