// make-assets OUTDIR: paints the intro's picture resources (background, font, logos, icon) and
// writes them into OUTDIR as 8-bit palettised BMP files, and the icon at the desktop's sizes as
// RGBA PNG files. The output is the same on every run.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tools/cli/cli.h"
#include "tools/make_assets/assets.h"
#include "tools/make_assets/bmp.h"
#include "tools/make_assets/lettering.h"
#include "tools/png/png_writer.h"

namespace {

// A fixed path, so the letters, and with them the output, depend on the typeface installed there.
constexpr const char* TYPEFACE_PATH = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

constexpr char TOOL[] = "make-assets";

std::string help_text() {
    return std::string(
               "Usage: make-assets [OPTION]... OUTDIR\n"
               "Paint the intro's picture resources again and write them into OUTDIR, which must exist, as\n"
               "8-bit palettised BMP files (background.bmp, font.bmp, logo*.bmp, icon.bmp) and the desktop's\n"
               "icons as PNG files (icon_SIZE.png). The output is the same on every run. Letters come from\n") +
           TYPEFACE_PATH +
           ".\n"
           "\n"
           "Options:\n"
           "  -h, --help     display this help and exit\n"
           "      --version  output version information and exit\n"
           "\n"
           "Exit status: 0 when every file was written, 1 when one could not be, 2 for bad usage.\n";
}

// Any existing file is truncated; the stream's state after close reflects a failure to open, write
// or close.
bool write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine line;
    const std::string help = help_text();
    // A non-negative status from the parser ends the run with that status; a negative one lets it
    // continue.
    if (const int status = parse_command_line(argc, argv, {TOOL, help.c_str(), {}}, &line); status >= 0) {
        return status;
    }
    // Exactly one operand, the output folder, is accepted; none or several are usage errors.
    if (line.operands.size() != 1) {
        return usage_error(TOOL,
                           line.operands.empty() ? "no output folder given" : "more than one output folder given");
    }
    const std::filesystem::path out_dir = line.operands[0];
    std::error_code error;
    // The error code keeps is_directory from throwing, so a missing or unreadable path is also
    // reported as not a directory.
    if (!std::filesystem::is_directory(out_dir, error)) {
        std::fprintf(stderr, "make-assets: %s: not a directory\n", out_dir.c_str());
        return 1;
    }
    Typeface lettering;
    // Without the typeface no lettering can be painted, so nothing is written and the exit status
    // is 1.
    if (!lettering.open(TYPEFACE_PATH)) {
        std::fprintf(stderr, "make-assets: %s: cannot open the typeface\n", TYPEFACE_PATH);
        return 1;
    }

    // Everything is painted and encoded before the first file is written.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    // Each asset from make_assets is encoded as BMP and kept with its file name.
    for (const Asset& asset : make_assets(lettering)) files.emplace_back(asset.file_name, encode_bmp(asset.image));
    // The icon is painted again at each desktop size, with its coverage as alpha; an empty PNG
    // means libpng failed, and the run stops before writing anything.
    for (int size : DESKTOP_ICON_SIZES) {
        const std::vector<uint8_t> png = encode_png(size, size, icon_rgba(paint_icon(size)));
        if (png.empty()) {
            std::fprintf(stderr, "make-assets: libpng could not encode the %d-pixel icon\n", size);
            return 1;
        }
        files.emplace_back("icon_" + std::to_string(size) + ".png", png);
    }
    // Files are written in the order they were built; the first failure stops the run, and files
    // already written stay in place.
    for (const auto& [name, bytes] : files) {
        const std::filesystem::path path = out_dir / name;
        if (!write_file(path, bytes)) {
            std::fprintf(stderr, "make-assets: %s: cannot write\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
