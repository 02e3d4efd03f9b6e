// busy-module: writes a 32-channel XM module that keeps every channel playing, for timing a
// whole render against other players. Long notes on looped samples (forward and ping-pong, at
// steps from well below to well above one frame), a new note on some channel every row, and
// volume-column changes that start gain ramps. Same bytes on every run.
// With --tiny-loops, the mixer's worst case instead: 256 channels on a 2-frame sample with a
// 1-frame loop, at the slowest tempo, so that it never ends.
#include <cstdio>
#include <string>

#include "bench/busy_modules.h"
#include "tools/atomic_file/atomic_file.h"
#include "tools/xm_writer/xm_writer.h"

namespace {

constexpr char USAGE[] =
    "usage: busy-module [--tiny-loops] OUTPUT.xm\n"
    "Writes a 32-channel Extended Module of about a minute in which every channel plays long\n"
    "notes on looped samples (forward and ping-pong), for timing renders.\n"
    "  --tiny-loops  write 256 channels that play a 2-frame sample with a 1-frame loop for ever\n"
    "                instead: a segment of the mixer ends at the loop every frame or two\n"
    "Exit status: 0 written, 1 the file cannot be written, 2 bad usage.\n";

}  // namespace

int main(int argc, char** argv) {
    const char* path = nullptr;
    bool tiny_loops = false;
    for (int k = 1; k < argc; ++k) {
        const std::string argument = argv[k];
        if (argument == "--help" || argument == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (argument == "--tiny-loops") {
            tiny_loops = true;
            continue;
        }
        if (!argument.empty() && argument[0] == '-') {
            std::fprintf(stderr, "busy-module: unknown option %s\n%s", argv[k], USAGE);
            return 2;
        }
        if (path) {
            std::fprintf(stderr, "busy-module: more than one output given\n%s", USAGE);
            return 2;
        }
        path = argv[k];
    }
    if (!path) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    const std::vector<uint8_t> bytes = write_xm(tiny_loops ? tiny_loop_module() : busy_module());
    AtomicFile file;
    if (!file.write_whole(
            path, [&](FILE* stream) { return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size(); })) {
        std::fprintf(stderr, "busy-module: %s\n", file.error().c_str());
        return 1;
    }
    return 0;
}
