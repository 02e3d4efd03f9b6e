// Writes the fuzzers' seed corpus: the damaged-module tests' fixture modules, built with the XM
// writer; the same modules behind a few control scripts for fuzz_control; and a few operation
// strings for the stream target.
//
//     fuzz_seeds MODULE_DIR STREAM_DIR CONTROL_DIR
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
    if (argc != 4) {
        std::fprintf(stderr, "usage: fuzz_seeds MODULE_DIR STREAM_DIR CONTROL_DIR\n");
        return 2;
    }
    const std::filesystem::path modules = argv[1];
    const std::filesystem::path streams = argv[2];
    const std::filesystem::path controlled = argv[3];
    for (const auto& folder : {modules, streams, controlled}) std::filesystem::create_directories(folder);
    // Control scripts (see fuzz_control.cpp): the rate above 8,000 Hz in 3 bytes, the mixer path
    // (0 scalar, 1 SSE2, 2 AVX2, 3 AVX-512; 4 added: shared voices), frames per call less one in 2
    // bytes, the operation count, then kind (0 a call of any count, 1 order and row, 2 pause,
    // 3 tempo, 4 position, 5 start, 6 reopen, 7 mixer path, 8 stop, 9 end rule, 10 seek, 11 time
    // read), calls before (0x80 added: on the second Song) and argument of each.
    const std::vector<std::vector<uint8_t>> scripts = {
        // 48,000 Hz, scalar, 441 frames: order 0 row 1, position, pause and resume, tempo 200.
        {0x40, 0x9C, 0, 0, 0xB8, 1, 5, 1, 3, 0x21, 4, 2, 0, 2, 2, 1, 2, 3, 0, 3, 4, 50},
        // 22,050 Hz, SSE2, 7 frames: a long call, a restart, a reopen at 95,975 Hz, AVX2, position.
        {0xE2, 0x36, 0, 1, 6, 0, 5, 0, 5, 200, 5, 10, 0, 6, 10, 255, 7, 5, 2, 4, 5, 0},
        // 96,000 Hz, AVX2, 4,096 frames: AVX-512, a reopen at 8,000 Hz, tempo 0 and 1,020, an
        // order outside the song, scalar.
        {0xC0, 0x57, 1, 2, 0xFF, 0x0F, 6, 7, 3, 3, 6, 2, 0, 3, 3, 0, 3, 3, 255, 1, 2, 255, 7, 2, 0},
        // 44,100 Hz, AVX-512, 883 frames, nothing else.
        {0x04, 0x8D, 0, 3, 0x72, 3, 0},
        // 44,100 Hz, scalar on shared voices, 883 frames: the second Song started and sent to
        // order 1, the first watched for one play, the second's position, a seek before the
        // start refused, the first stopped, the second watched for 2,000 frames and a seek refused
        // again, a reopen at 52,160 Hz, the first started again, the second's tempo 240 and
        // pause, no more end rule.
        {0x04, 0x8D, 0, 4,    0x72, 3, 13,   5,    0x81, 0,    1,    0x82, 0x12, 9,    0x02, 1,
         4,    0x81, 0, 10,   0x01, 0, 8,    0x03, 0,    9,    0x80, 0x08, 10,   0x81, 0,    6,
         0x82, 128,  5, 0x02, 0,    3, 0x81, 60,   2,    0x81, 1,    9,    0x01, 255},
        // 32,000 Hz, AVX2 on voices of their own, 1,001 frames: both Songs paused, the second resumed,
        // stopped and started again, a long call.
        {0xC0, 0x5D, 0, 2,    0xE8, 3, 7,    5, 0x80, 0,    2, 0x84, 1,    2,
         0x02, 1,    2, 0x83, 0,    8, 0x84, 0, 5,    0x82, 0, 0,    0x81, 77},
        // 44,100 Hz, scalar, 884 frames: the first Song played once, sought to frame 9,603, its
        // time, order 1 row 2, its time, sought to frame 24,638; the second Song, not started,
        // given a rule of two plays, then started, and its time.
        {0x04, 0x8D, 0,  0, 0x73, 3,  9, 9,   0, 1,    10, 2, 100,  11, 1,  0,    1,
         1,    0x32, 11, 1, 0,    10, 0, 255, 9, 0x80, 2,  5, 0x80, 0,  11, 0x83, 0},
    };
    bool ok = true;
    for (const NamedModule& fixture : fixture_modules()) {
        const std::vector<uint8_t> module = write_xm(fixture.module);
        ok = write_file(modules / (std::string(fixture.name) + ".xm"), module) && ok;
        for (size_t i = 0; i < scripts.size(); ++i) {
            std::vector<uint8_t> input = scripts[i];
            input.insert(input.end(), module.begin(), module.end());
            ok = write_file(controlled / (std::string(fixture.name) + "-" + std::to_string(i)), input) && ok;
        }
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
