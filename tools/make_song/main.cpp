// make-song: composes the intro's music and writes it as an XM module. The instruments are
// synthesised with fixed seeds, so every run writes the same bytes.
#include <cstdio>
#include <string>

#include "tools/atomic_file/atomic_file.h"
#include "tools/cli/cli.h"
#include "tools/make_song/score.h"
#include "tools/xm_writer/xm_writer.h"

namespace {

constexpr char TOOL[] = "make-song";
constexpr char HELP[] =
    "Usage: make-song [OPTION]... OUTPUT\n"
    "Compose the intro's song (synthesised instruments with fixed seeds, 12 channels) and write it\n"
    "as an Extended Module (XM) to OUTPUT: the same bytes on every run.\n"
    "\n"
    "Options:\n"
    "  -h, --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "Exit status: 0 when written, 1 when the file cannot be written, 2 for bad usage.\n";

// Writes `bytes` to `path` whole or not at all; says why on failure.
bool write_file(const char* path, const std::vector<uint8_t>& bytes) {
    AtomicFile file;
    const bool written = file.write_whole(
        path, [&](FILE* stream) { return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size(); });
    if (!written) std::fprintf(stderr, "make-song: %s\n", file.error().c_str());
    return written;
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine line;
    if (const int status = parse_command_line(argc, argv, {TOOL, HELP, {}}, &line); status >= 0) return status;
    if (line.operands.size() != 1) {
        return usage_error(TOOL, line.operands.empty() ? "no output file given" : "more than one output given");
    }
    if (line.operands[0].empty()) return usage_error(TOOL, "an empty file name");
    return write_file(line.operands[0].c_str(), write_xm(make_song())) ? 0 : 1;
}
