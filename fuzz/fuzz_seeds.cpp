// Writes the fuzzers' seed corpus: the damaged-module tests' fixture modules, built with the XM
// writer, and a few operation strings for the stream target.
//
//     fuzz_seeds MODULE_DIR STREAM_DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/song/damaged_support.h"

namespace {

bool write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_seeds MODULE_DIR STREAM_DIR\n");
        return 2;
    }
    const std::filesystem::path modules = argv[1];
    const std::filesystem::path streams = argv[2];
    std::filesystem::create_directories(modules);
    std::filesystem::create_directories(streams);
    bool ok = true;
    for (const NamedModule& fixture : fixture_modules()) {
        ok = write_file(modules / (std::string(fixture.name) + ".xm"), write_xm(fixture.module)) && ok;
    }
    // Stream operations: a 16-bit data length, the data, then opcodes (see fuzz_stream.cpp).
    const std::vector<std::vector<uint8_t>> operations = {
        {8, 0, 'E', 'x', 't', 'e', 'n', 'd', 'e', 'd', 2, 2, 0x82, 0, 4, 0, 0, 0, 7},
        {4, 0, 1, 2, 3, 4, 3, 0xF6, 0xFF, 0xFF, 0xFF, 2, 5, 3, 4, 0xFE, 0, 10, 0, 0, 0, 6, 2},
        {16, 0, 0,   1, 2, 3, 4, 5,    6, 7, 8, 9, 10, 11, 12,   13,   14,
         15, 3, 100, 0, 0, 0, 0, 0x43, 5, 0, 0, 0, 7,  1,  0xF0, 0x81, 3},
    };
    for (size_t i = 0; i < operations.size(); ++i) {
        ok = write_file(streams / ("ops" + std::to_string(i)), operations[i]) && ok;
    }
    if (!ok) {
        std::fprintf(stderr, "fuzz_seeds: cannot write the seeds\n");
        return 1;
    }
    return 0;
}
